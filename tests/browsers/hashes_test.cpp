// The checksums' digests and the sync state's base64 against the standards' own examples,
// however the bytes arrive, on each side of the library seam.
#include "hashes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hashes_side.h"

namespace {

using namespace std::string_literals;
using vostrane::browsers::AppendBase64;
using vostrane::browsers::AppendBase64Leniently;
using vostrane::browsers::AppendBase64Range;
using vostrane::browsers::DecodeCanonicalBase64;
using vostrane::browsers::EncodeBase64;
using vostrane::browsers::Hash;
using vostrane::browsers::HashKind;
using vostrane::browsers::IsCanonicalBase64;

// RFC 1321's test suite for MD5; FIPS 180-2's examples for SHA-256, and lengths either side of
// the padding's block boundary.
TEST(Hash, MatchesTheStandardsVectorsHoweverTheBytesArrive) {
    const struct {
        HashKind kind;
        std::string message;
        const char* digest;
    } cases[] = {
        {HashKind::Md5, "", "d41d8cd98f00b204e9800998ecf8427e"},
        {HashKind::Md5, "a", "0cc175b9c0f1b6a831c399e269772661"},
        {HashKind::Md5, "abc", "900150983cd24fb0d6963f7d28e17f72"},
        {HashKind::Md5, "message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {HashKind::Md5, "abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {HashKind::Md5, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
         "d174ab98d277d9f5a5611c2c9f419d9f"},
        {HashKind::Md5,
         "12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
        {HashKind::Sha256, "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {HashKind::Sha256, "abc",
         "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {HashKind::Sha256, "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {HashKind::Sha256, std::string(55, 'a'),
         "9f4390f8d30c2dd92ec9f095b65e2b9ae9b0a925a5258e241c9f1e910f734318"},
        {HashKind::Sha256, std::string(64, 'a'),
         "ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb"},
        {HashKind::Sha256, std::string(1000000, 'a'),
         "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message.substr(0, 20) + " (" + std::to_string(c.message.size()) + ")");
        Hash whole(c.kind);
        whole.Update(c.message);
        EXPECT_EQ(whole.FinishHex(), c.digest);
        Hash pieces(c.kind);
        for (std::size_t at = 0; at < c.message.size(); at += 7)
            pieces.Update(std::string_view(c.message).substr(at, 7));
        EXPECT_EQ(pieces.FinishHex(), c.digest);
    }
}

// RFC 4648's examples both ways, with bytes of every value.
TEST(Base64, EncodesAndDecodesTheStandardsExamples) {
    std::string everyByte;
    for (int byte = 0; byte < 256; ++byte) everyByte += static_cast<char>(byte);
    const struct {
        std::string bytes;
        std::string text;
    } cases[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
        {std::string("\xFB\xFF\x00", 3), "+/8A"},
        {everyByte,
         "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8gISIjJCUmJygpKissLS4vMDEyMzQ1Njc4OTo7PD0+P0BB"
         "QkNERUZHSElKS0xNTk9QUVJTVFVWV1hZWltcXV5fYGFiY2RlZmdoaWprbG1ub3BxcnN0dXZ3eHl6e3x9fn+AgYKD"
         "hIWGh4iJiouMjY6PkJGSk5SVlpeYmZqbnJ2en6ChoqOkpaanqKmqq6ytrq+wsbKztLW2t7i5uru8vb6/wMHCw8TF"
         "xsfIycrLzM3Oz9DR0tPU1dbX2Nna29zd3t/g4eLj5OXm5+jp6uvs7e7v8PHy8/T19vf4+fr7/P3+/w=="},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 20));
        EXPECT_EQ(EncodeBase64(c.bytes), c.text);
        std::string appended = "before";
        AppendBase64(c.bytes, appended);
        EXPECT_EQ(appended, "before" + c.text);
        std::string bytes = "left over";
        ASSERT_TRUE(DecodeCanonicalBase64(c.text, bytes));
        EXPECT_EQ(bytes, c.bytes);
    }
}

// Any span of the bytes, decoded from the groups of the text that hold it and appended, for texts
// of every padding: the text read a part at a time.
TEST(Base64, DecodesEachSpanOfTheBytesOnItsOwn) {
    for (const std::size_t size : {1, 2, 3, 10, 11, 12}) {
        std::string bytes;
        for (std::size_t i = 0; i < size; ++i) bytes += static_cast<char>(0xF7 - 29 * i);
        const std::string text = EncodeBase64(bytes);
        std::size_t count = 0;
        ASSERT_TRUE(IsCanonicalBase64(text, count));
        EXPECT_EQ(count, size);
        for (std::size_t begin = 0; begin <= size; ++begin) {
            for (std::size_t end = begin; end <= size; ++end) {
                SCOPED_TRACE(std::to_string(size) + ": " + std::to_string(begin) + " to " +
                             std::to_string(end));
                std::string appended = "before";
                ASSERT_TRUE(AppendBase64Range(text, begin, end, appended));
                EXPECT_EQ(appended, "before" + bytes.substr(begin, end - begin));
            }
        }
    }
}

// Text that a lenient decoder would still make bytes of, but no encoder writes: a rewrite of it
// would not keep the bytes that did not change.
TEST(Base64, RefusesWhatNoEncoderWrites) {
    for (const char* text : {"Zm9vYg=", "Zm9vYh==", "Zm9vYmE", "Zm9v\nYmFy", "Zm9vYmF ", " Zm9vYmE",
                             "Zm=vYmFy", "Zm9vYmF!", "Zm9vYg==Zm9v", "Zm9vYmFy====", "===="}) {
        SCOPED_TRACE(text);
        std::string bytes;
        EXPECT_FALSE(DecodeCanonicalBase64(text, bytes));
    }
}

// A text is taken exactly when the bytes the library's lenient decoder makes of it encode back to
// it: at each place of texts of every padding, a character (blanks, line breaks, `=`, those
// either side of each range of the alphabet, bytes above ASCII) or a piece put in or in the place
// of what stands there, a character taken out, and the texts cut short.
TEST(Base64, TakesExactlyTheTextsThatEncodeBackFromTheirBytes) {
    std::vector<std::string> canonical;
    for (const std::string& bytes :
         {std::string("\xFB\xFF\xBF\x00\x10\x83", 6), std::string("f"), std::string("fo"),
          std::string("foob"), std::string(40, '\x5A')})
        canonical.push_back(EncodeBase64(bytes));
    const std::string others[] = {
        " ", "\t", "\n", "\r", "\r\n", "=",   "==",   "A=",   "AA==", "====", "Zg==", "Zm8=", "@",
        "A", "Z",  "[",  "`",  "a",    "z",   "{",    "/",    "0",    "9",    ":",    "*",    "+",
        ",", "-",  "_",  ".",  "!",    "\0"s, "\x80", "\xC3", "\xFF", "g",    "h"};
    std::vector<std::string> texts;
    for (const std::string& text : canonical) {
        texts.push_back(text);
        for (std::size_t at = 0; at <= text.size(); ++at) {
            for (const std::string& other : others) {
                texts.push_back(text.substr(0, at) + other + text.substr(at));
                if (at + other.size() <= text.size())
                    texts.push_back(text.substr(0, at) + other + text.substr(at + other.size()));
            }
            if (at < text.size()) texts.push_back(text.substr(0, at) + text.substr(at + 1));
            texts.push_back(text.substr(0, at));
        }
    }
    std::size_t taken = 0;
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        std::string lenient;
        const bool encodesBack =
            text.empty() || (AppendBase64Leniently(text, lenient) && EncodeBase64(lenient) == text);
        std::string bytes;
        ASSERT_EQ(DecodeCanonicalBase64(text, bytes), encodesBack);
        if (encodesBack) {
            EXPECT_EQ(bytes, lenient);
        }
        taken += encodesBack;
    }
    // Some of the near misses are canonical themselves (another letter in a full group).
    EXPECT_GT(taken, canonical.size());
    EXPECT_LT(taken, texts.size() / 4);
}

}  // namespace
