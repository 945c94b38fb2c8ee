// HashMapTest.cpp: bucket choice, put/get semantics and value ownership of HashMap and its
// NamedObject entries.
#include "core/HashMap.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/NamedObject.h"
#include "core/StringBuffer.h"
#include "core/TolvaneInt.h"

namespace {

// Counts its own destruction so that tests can prove each value is deleted exactly once.
class CountedObject : public TolvaneObject {
public:
    // The counter is only written through this pointer, so it must outlive the object; several
    // objects in one test share one counter, which makes the count a total.
    explicit CountedObject(int* deletions) : m_deletions(deletions) {}
    ~CountedObject() override { ++*m_deletions; }

private:
    int* m_deletions;
};

// The length comes from the string's size, so the empty key and keys with high-bit bytes reach the
// map with exactly their own bytes.
StringBuffer bufferOf(const std::string& bytes) {
    return StringBuffer(bytes.data(), static_cast<int>(bytes.size()), 0);
}

// The reference formula from OpenSSL and zlib: crc32(md5(key)) mod n.
uint32_t referenceBucket(const std::string& key, uint32_t buckets) {
    // EVP_MAX_MD_SIZE fits any digest; MD5 fills 16 bytes of it and reports that count in length,
    // which is what crc32 then reads.
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(key.data(), key.size(), digest, &length, EVP_md5(), nullptr);
    // zlib's crc32 starts from 0L over the raw digest, and the mod needs buckets above zero, so
    // this helper is only called with nonzero counts.
    return static_cast<uint32_t>(crc32(0L, digest, length)) % buckets;
}

// -1 marks a missing value, apart from the 0 to 4 stored in these tests; the cast holds only
// because every value these tests read through it is a TolvaneInt.
int valueOf(TolvaneObject* object) {
    return object ? static_cast<TolvaneInt*>(object)->getValue() : -1;
}

}  // namespace

// Fixed expectations for four bucket counts: 499, the non-prime 400, 1 (every key in bucket 0) and
// 7. The keys cover the empty key, two case variants, UTF-8 bytes and bytes that are not valid
// UTF-8.
TEST(HashMapTest, BucketIndexMatchesPython) {
    // Generated with:
    // python3 -c 'import hashlib,zlib; print([zlib.crc32(hashlib.md5(k).digest()) % n for n in (499,400,1,7)])'
    // for each key below.
    struct Case {
        std::string key;
        uint32_t in499, in400, in1, in7;
    };
    const Case cases[] = {
        {"", 115, 124, 0, 2},
        {"a", 342, 202, 0, 5},
        {"Content-Type", 4, 8, 0, 1},
        {"content-type", 443, 27, 0, 1},
        {"Set-Cookie", 385, 152, 0, 4},
        {"\xc3\xa9t\xc3\xa9", 291, 88, 0, 2},
        {"\xff\x80\x01", 238, 275, 0, 4},
        {"The quick brown fox jumps over the lazy dog", 213, 214, 0, 2},
    };
    HashMap m499(499), m400(400), m1(1), m7(7);
    for (const Case& c : cases) {
        // Labels each failure with its key, since one loop checks every row.
        SCOPED_TRACE("key \"" + c.key + "\"");
        const StringBuffer key = bufferOf(c.key);
        EXPECT_EQ(m499.bucketIndex(key), c.in499);
        EXPECT_EQ(m400.bucketIndex(key), c.in400);
        EXPECT_EQ(m1.bucketIndex(key), c.in1);
        EXPECT_EQ(m7.bucketIndex(key), c.in7);
    }
}

// Checks the map against a live OpenSSL and zlib computation rather than a stored table; 65537
// needs more than 16 bits of the checksum.
TEST(HashMapTest, BucketIndexMatchesOpenSslAndZlib) {
    for (uint32_t buckets : {499u, 400u, 13u, 65537u}) {
        HashMap map(buckets);
        for (int i = 0; i < 300; ++i) {
            std::string key = "line " + std::to_string(i);
            // Adds one high-bit byte to each key: i = 5 adds 0x85, and i = 130 wraps round to
            // 0x82.
            key += static_cast<char>(0x80 + i % 128);
            // ASSERT stops at the first mismatch instead of reporting up to 1200 of them.
            ASSERT_EQ(map.bucketIndex(bufferOf(key)), referenceBucket(key, buckets))
                << "key " << i << ", " << buckets << " buckets";
        }
    }
}

// A map built with zero buckets reports one, so every key lands in bucket 0 and put and get still
// work.
TEST(HashMapTest, ZeroBucketsActAsOne) {
    HashMap map(0);
    EXPECT_EQ(map.getBucketCount(), 1u);
    EXPECT_EQ(map.bucketIndex(StringBuffer("any")), 0u);
    ASSERT_TRUE(map.put(StringBuffer("any"), new TolvaneInt(4)));
    EXPECT_EQ(valueOf(map.get(StringBuffer("any"))), 4);
}

// A put on an existing key deletes the old value once, keeps the key text in the entry, and leaves
// the value alone when the same pointer is put again.
TEST(HashMapTest, PutOfAnExistingKeyReplacesTheValue) {
    int deletions = 0;
    {
        HashMap map(499);
        auto* first = new CountedObject(&deletions);
        auto* second = new CountedObject(&deletions);
        ASSERT_TRUE(map.put(StringBuffer("Content-Type"), first));
        ASSERT_TRUE(map.put(StringBuffer("Content-Type"), second));
        EXPECT_EQ(deletions, 1) << "the first value is deleted on replacement";
        EXPECT_EQ(map.get(StringBuffer("Content-Type")), second);
        NamedObject* entry = map.getEntry(StringBuffer("Content-Type"));
        ASSERT_NE(entry, nullptr);
        EXPECT_STREQ(entry->getName(), "Content-Type");

        // If this re-put deleted the pointer, get would return a dead object and the final count
        // would reach 3.
        ASSERT_TRUE(map.put(StringBuffer("Content-Type"), second));
        EXPECT_EQ(deletions, 1) << "the same value put again stays in place";
        EXPECT_EQ(map.get(StringBuffer("Content-Type")), second);
    }
    // Leaving the scope destroys the map, which deletes only second, since first was already
    // deleted on replacement.
    EXPECT_EQ(deletions, 2) << "the map deletes the value it holds, once";
}

// Keys compare byte for byte: two case variants are separate entries, and a third spelling finds
// nothing through get, getEntry or contains.
TEST(HashMapTest, KeysAreCaseSensitive) {
    HashMap map(7);
    map.put(StringBuffer("Content-Type"), new TolvaneInt(1));
    map.put(StringBuffer("content-type"), new TolvaneInt(2));
    EXPECT_EQ(valueOf(map.get(StringBuffer("Content-Type"))), 1);
    EXPECT_EQ(valueOf(map.get(StringBuffer("content-type"))), 2);
    EXPECT_EQ(map.get(StringBuffer("CONTENT-TYPE")), nullptr);
    EXPECT_EQ(map.getEntry(StringBuffer("CONTENT-TYPE")), nullptr);
    EXPECT_FALSE(map.contains("Content-type"));
}

// Each key round-trips through get and through contains, which takes a C string; none of these
// keys holds a NUL, so c_str passes each one whole.
TEST(HashMapTest, UnusualKeysRoundTrip) {
    HashMap map(400);
    const std::string keys[] = {"", "\xc3\xa9t\xc3\xa9", "\xff\x80\x01", std::string(5000, 'k')};
    for (int i = 0; i < 4; ++i) map.put(bufferOf(keys[i]), new TolvaneInt(i));
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(valueOf(map.get(bufferOf(keys[i]))), i) << "key " << i;
        EXPECT_TRUE(map.contains(keys[i].c_str())) << "key " << i;
    }
}

// With one bucket all 100 keys share a bucket; replacing every tenth key deletes 10 old values,
// and the map's destructor deletes the other 100.
TEST(HashMapTest, OneBucketHoldsManyKeys) {
    int deletions = 0;
    {
        HashMap map(1);
        std::vector<TolvaneObject*> values;
        for (int i = 0; i < 100; ++i) {
            values.push_back(new CountedObject(&deletions));
            map.put(StringBuffer(("key" + std::to_string(i)).c_str()), values.back());
        }
        for (int i = 0; i < 100; i += 10) {
            // The vector slot is overwritten so that it always names the value the map should now
            // hold.
            values[i] = new CountedObject(&deletions);
            map.put(StringBuffer(("key" + std::to_string(i)).c_str()), values[i]);
        }
        EXPECT_EQ(deletions, 10);
        for (int i = 0; i < 100; ++i) {
            EXPECT_EQ(map.get(StringBuffer(("key" + std::to_string(i)).c_str())), values[i]);
        }
        EXPECT_EQ(map.get(StringBuffer("key100")), nullptr);
    }
    // 100 first values plus 10 replacements make 110 objects, each deleted once.
    EXPECT_EQ(deletions, 110);
}

// addKey stores a key with a non-null value, reports success again for a key already there, and
// rejects a null key.
TEST(HashMapTest, AddKeyMakesASet) {
    HashMap map(499);
    EXPECT_FALSE(map.contains("x"));
    EXPECT_TRUE(map.addKey("x"));
    EXPECT_TRUE(map.addKey("x"));
    EXPECT_TRUE(map.contains("x"));
    EXPECT_NE(map.get(StringBuffer("x")), nullptr);
    EXPECT_FALSE(map.contains("y"));
    EXPECT_FALSE(map.addKey(nullptr));
    EXPECT_FALSE(map.contains(nullptr));
}

// NamedObject owns its value: setting the same pointer keeps it, setting null deletes it, and
// deleting the entry deletes whatever it holds at that moment.
TEST(NamedObjectTest, OwnsAndReplacesItsValue) {
    int deletions = 0;
    auto* first = new CountedObject(&deletions);
    auto* entry = new NamedObject("name", first);
    EXPECT_STREQ(entry->getName(), "name");
    EXPECT_EQ(entry->getValue(), first);

    entry->setObject(first);
    EXPECT_EQ(deletions, 0);
    entry->setObject(nullptr);
    EXPECT_EQ(deletions, 1);
    entry->setObject(new CountedObject(&deletions));
    EXPECT_EQ(deletions, 1);
    delete entry;
    EXPECT_EQ(deletions, 2);

    // A null name reads back as an empty string.
    NamedObject unnamed(nullptr, nullptr);
    EXPECT_STREQ(unnamed.getName(), "");
}
