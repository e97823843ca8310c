#pragma once
// A temporary folder tree for tests that touch the disk, with paths in the programs' own form
// (UTF-8 and '\' on Windows, raw bytes and '/' on POSIX).
#include <string>
#include <vector>

#ifdef _WIN32
constexpr char kSeparator = '\\';
#else
constexpr char kSeparator = '/';
#endif

class TestTree {
public:
    TestTree();
    ~TestTree();
    TestTree(const TestTree&) = delete;
    TestTree& operator=(const TestTree&) = delete;

    const std::string& Root() const { return m_root; }
    // Full path of `relative`, whose parts are separated by '/'.
    std::string Path(const std::string& relative) const;

    void MakeFolder(const std::string& relative);
    void Write(const std::string& relative, const std::string& bytes);
    std::string Read(const std::string& relative) const;
    bool Exists(const std::string& relative) const;
    void SetReadOnly(const std::string& relative, bool readOnly);
    void SetHidden(const std::string& relative);
    // A symbolic link at `relative` to `target` (relative to the link's folder, or absolute).
    // False where the platform or the account cannot make one.
    bool Link(const std::string& target, const std::string& relative, bool folder);
    // A FIFO at `relative` (on Windows, one made by the host under Wine). False where none can be made.
    bool MakeFifo(const std::string& relative);
    // Makes the folder at `relative` append-only (files can be made in it, none renamed or
    // removed), or ordinary again; under Wine through the host. False where the file system or
    // the account cannot.
    bool SetAppendOnly(const std::string& relative, bool appendOnly);
    // Every file below the root (links listed, never entered), as relative paths with '/', sorted.
    std::vector<std::string> Files() const;

private:
    std::string m_root;
};
