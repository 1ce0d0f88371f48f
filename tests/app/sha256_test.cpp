/*
 * Checks the Sha256 hasher against fixed hex digests for three inputs. It also checks that one
 * 1000-byte text gives the same digest whether fed in uneven pieces or in one update. digestOf
 * always hashes a whole string in a single update.
 */
#include "app/sha256.h"

#include <gtest/gtest.h>

#include <string>

namespace sx {
namespace {

std::string digestOf(const std::string& text) {
    Sha256 hash;
    hash.update({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
    return hash.finishHex();
}

TEST(Sha256, MatchesPublishedDigests) {
    EXPECT_EQ(digestOf(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(digestOf("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(digestOf("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
              "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
}

TEST(Sha256, PiecewiseUpdatesEqualOneUpdate) {
    std::string text(1000, 'x');
    for (std::size_t i = 0; i < text.size(); ++i)
        text[i] = static_cast<char>('a' + i % 26);
    Sha256 pieces;
    // Pieces are 37 bytes long. Twenty-seven of them cover 999 bytes, so min makes the last piece
    // the single byte left, and the piece edges never line up with the hasher's 64-byte blocks.
    for (std::size_t at = 0; at < text.size(); at += 37) {
        const std::size_t n = std::min<std::size_t>(37, text.size() - at);
        pieces.update({reinterpret_cast<const std::uint8_t*>(text.data() + at), n});
    }
    EXPECT_EQ(pieces.finishHex(), digestOf(text));
}

} // namespace
} // namespace sx
