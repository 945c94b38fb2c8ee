// RK_ListTest.cpp: linking, walking and node ownership of RK_List.
#include "core/RK_List.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/NamedObject.h"
#include "core/RK_ListItem.h"

namespace {

// Walks from the last node through the back links, so it checks getPrevious, which the forward
// checks in the tests do not reach.
std::vector<NamedObject*> walkNewestFirst(const RK_List& list) {
    std::vector<NamedObject*> out;
    for (RK_ListItem* node = list.getLast(); node; node = node->getPrevious()) {
        out.push_back(node->getObject());
    }
    return out;
}

}  // namespace

// appendItem links a node the caller made, appendObject wraps the entry in a new node and returns
// true, and a null item adds nothing.
TEST(RK_ListTest, AppendLinksNodesAtTheEnd) {
    NamedObject a("a", nullptr), b("b", nullptr), c("c", nullptr);
    RK_List list;
    EXPECT_EQ(list.getFirst(), nullptr);
    EXPECT_EQ(list.getLast(), nullptr);

    auto* first = new RK_ListItem(&a);
    list.appendItem(first);
    list.appendItem(nullptr);
    EXPECT_TRUE(list.appendObject(&b));
    EXPECT_TRUE(list.appendObject(&c));

    // Three, not four: the null item was not linked.
    EXPECT_EQ(list.getCount(), 3);
    EXPECT_EQ(list.getFirst(), first);
    EXPECT_EQ(first->getPrevious(), nullptr);
    EXPECT_EQ(list.getLast()->getNext(), nullptr);
    EXPECT_EQ(first->getNext()->getNext(), list.getLast());
    EXPECT_EQ(walkNewestFirst(list), (std::vector<NamedObject*>{&c, &b, &a}));
}

// sameObject compares the entries the nodes hold, not the nodes; setObject points a node at
// another entry.
TEST(RK_ListTest, SameObjectComparesEntries) {
    NamedObject a("a", nullptr), b("b", nullptr);
    RK_ListItem one(&a), other(&a), third(&b);
    EXPECT_TRUE(one.sameObject(other));
    EXPECT_FALSE(one.sameObject(third));
    third.setObject(&a);
    EXPECT_TRUE(one.sameObject(third));
}

// The entries outlive the list (they are stack objects here); the sanitizer build checks that
// the nodes themselves are freed.
TEST(RK_ListTest, DestructorDeletesNodesNotEntries) {
    // The entries live on the stack, so the list's destructor must free its nodes and leave the
    // entries alone.
    NamedObject a("a", nullptr), b("b", nullptr);
    {
        RK_List list;
        list.appendObject(&a);
        list.appendObject(&b);
    }
    EXPECT_STREQ(a.getName(), "a");
    EXPECT_STREQ(b.getName(), "b");
}
