#pragma once
// The variants vostrane_bench runs on each tree, by letter: what each starts from and what the
// tree must hold after it. The ratios and targets are taken between entries named by key.
#include <string>
#include <vector>

#include "generated_tree.h"
#include "keyed.h"
#include "variants.h"

namespace bench {

struct Variant {
    char key;
    const char* name;
    Runner runner;
    fixtures::Form base;   // the tree it starts from
    fixtures::Form after;  // what the tree must hold afterwards
    bool writesNothing;
};

inline constexpr Variant kVariants[] = {
    {'a', "convert all (core)", Runner::CoreConvert, fixtures::Form::Original,
     fixtures::Form::Converted, false},
    {'b', "revert all (core)", Runner::CoreRevert, fixtures::Form::Converted,
     fixtures::Form::Reverted, false},
    {'c', "convert again, nothing to change (core)", Runner::CoreConvert, fixtures::Form::Converted,
     fixtures::Form::Converted, true},
    {'d', "floor: read, rewrite, temp + rename", Runner::Floor, fixtures::Form::Original,
     fixtures::Form::Converted, false},
    {'e', "find -exec sed -i {} +", Runner::Sed, fixtures::Form::Original,
     fixtures::Form::Converted, false},
    {'f', "walk and read only", Runner::WalkAndRead, fixtures::Form::Original,
     fixtures::Form::Original, true},
    {'g', "floor keeping what the core keeps: unnamed copy, mode, ACL", Runner::GuardedFloor,
     fixtures::Form::Original, fixtures::Form::Converted, false},
};

inline constexpr const Variant& kConvert = Keyed(kVariants, 'a');
inline constexpr const Variant& kRevert = Keyed(kVariants, 'b');
inline constexpr const Variant& kReconvert = Keyed(kVariants, 'c');
inline constexpr const Variant& kFloor = Keyed(kVariants, 'd');
inline constexpr const Variant& kSed = Keyed(kVariants, 'e');
inline constexpr const Variant& kWalkAndRead = Keyed(kVariants, 'f');
inline constexpr const Variant& kGuardedFloor = Keyed(kVariants, 'g');

// The value of --variants: letters of the table, the floor among them. Empty when it is one;
// otherwise what is wrong with it.
std::string CheckVariantKeys(const std::string& keys);

// The variants `keys` names, in the table's order; every one for no keys.
std::vector<const Variant*> ChosenVariants(const std::string& keys);

}  // namespace bench
