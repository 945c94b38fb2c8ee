// Form1ProceduresTest.cpp: every procedure of the window over a scripted component: the calls it
// makes in order, the messages it shows between them, and what the controls hold afterwards.
#include <functional>
#include <map>
#include <optional>

#include "frontend/UserDataDirectory.h"
#include "frontend/tests/FormRig.h"

namespace {

using Events = std::vector<std::string>;

// One table row. arrange scripts the fake component and fills controls. act drives the window. The
// rest is what check compares afterwards: an empty texts map checks no control, and a list left as
// {} is std::nullopt and checks nothing.
struct ProcedureCase {
    const char* name;
    std::function<void(FormRig&)> arrange;
    std::function<void(FormRig&)> act;
    Events events;
    // Only the named controls are compared; a control missing from the map may hold anything
    // afterwards.
    std::map<const char*, QString> texts;  // control name -> text or caption afterwards
    // std::nullopt leaves List1 unchecked, while an empty QStringList requires List1 to end up
    // empty.
    std::optional<QStringList> list;       // List1 afterwards
};

// These are what the fake hands out from GetLink, kept apart from kEntries placed straight into
// List1, so a List1 equal to kLinks shows the window refilled itself from the component.
const QStringList kLinks{QStringLiteral("http://l1.example/"), QStringLiteral("http://l2.example/")};
const QStringList kEntries{QStringLiteral("http://e1.example/"), QStringLiteral("http://e2.example/"),
                           QStringLiteral("http://e3.example/")};
// A refresh as the fake sees it with the two kLinks: the count first, then each index from 0 to
// count minus one.
const Events kRefresh{"NumLinks", "GetLink(0)", "GetLink(1)"};
// Order in which the window reads the three results after a successful fetch or quick submit.
const Events kResults{"LastTitle", "LastExtended", "LastTags"};

// Concatenates the groups in the given order, so expectations can splice in the shared kRefresh
// and kResults runs.
Events join(std::initializer_list<Events> parts) {
    Events all;
    for (const Events& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

// A component with results to give, a page in Text1 and an entry of List1 selected (without a
// click, so that selecting it runs nothing).
void pageAndResults(FormRig& rig) {
    rig.fake->script.lastTitle = QStringLiteral("Die alte Br\u00fccke");
    rig.fake->script.lastExtended = QStringLiteral("A bridge & its story");
    rig.fake->script.lastTags = QStringLiteral("bridge river stone");
    rig.fake->script.links = kLinks;
    rig.box("Text1")->setText(QStringLiteral("http://page.example/"));
    rig.setList(kEntries);
    rig.list()->setCurrentRow(1);
}

// The fake now reports a login, so procedures that begin with LoggedIn go on past the "Not yet
// logged in!" message.
void loggedIn(FormRig& rig) {
    pageAndResults(rig);
    rig.fake->script.loggedIn = 1;
}

// Fills the three boxes that kShownResults fills from LastTitle, LastExtended and LastTags;
// SubmitExplicit receives them in that order after the page.
void explicitFields(FormRig& rig) {
    loggedIn(rig);
    rig.box("Text4")->setText(QStringLiteral("My title"));
    rig.box("Text5")->setText(QStringLiteral("My words"));
    rig.box("Text6")->setText(QStringLiteral("a b c"));
}

// Captures only the pointer to a string literal, which lives for the whole run, so the action can
// run after this returns.
std::function<void(FormRig&)> click(const char* button) {
    return [button](FormRig& rig) { rig.click(button); };
}

std::function<void(FormRig&)> clickEntry(bool post) {
    return [post](FormRig& rig) {
        rig.get<QRadioButton>(post ? "Option1" : "Option2")->setChecked(true);
        rig.clickEntry(1);
    };
}

// Boxes after a successful fetch or quick submit; Label9 must be empty again, so the status
// caption is cleared once the call returns.
const std::map<const char*, QString> kShownResults{{"Text4", QStringLiteral("Die alte Br\u00fccke")},
                                                   {"Text5", QStringLiteral("A bridge & its story")},
                                                   {"Text6", QStringLiteral("bridge river stone")},
                                                   {"Label9", QString()}};
// Boxes after a failed or refused call: nothing was written to them.
const std::map<const char*, QString> kNoResults{
    {"Text4", QString()}, {"Text5", QString()}, {"Text6", QString()}, {"Label9", QString()}};

std::vector<ProcedureCase> procedureCases() {
    // Shown by every procedure that needs a login when the fake says no; it is always the last
    // expected event in those cases, so no later component call may follow.
    const std::string notLoggedIn = "message: Not yet logged in!";
    return {
        {"LoadUrlsShowsTheComponentsLinks",
         [](FormRig& rig) {
             pageAndResults(rig);
             // A space and a non-ASCII character check that the file name reaches LoadUrls
             // unchanged.
             rig.box("Text7")->setText(QStringLiteral("/lists/urls \u00e9.txt"));
         },
         click("Command1"),
         join({{"LoadUrls(/lists/urls \u00e9.txt)"}, kRefresh}),
         {},
         kLinks},
        {"LoadUrlsFailureKeepsTheList",
         [](FormRig& rig) {
             pageAndResults(rig);
             // LoadUrls now fails. With Text7 left as the window set it, the file named is
             // urls.txt in UserDataDirectory::path(). No refresh follows, so List1 keeps kEntries.
             rig.fake->script.loadUrls = 0;
         },
         click("Command1"),
         {"LoadUrls(" + UserDataDirectory::path().toStdString() + "urls.txt)", "message: Failed to load URLs!"},
         {},
         kEntries},
        {"QuickSubmitNeedsALogin", pageAndResults, click("Command2"), {"LoggedIn", notLoggedIn}, kNoResults, kEntries},
        {"QuickSubmitShowsResultsThenRefreshes", loggedIn, click("Command2"),
         join({{"LoggedIn", "SubmitUrl(http://page.example/)"}, kResults, {"message: Submitted!"}, kRefresh}),
         kShownResults, kLinks},
        {"QuickSubmitFailure",
         [](FormRig& rig) {
             loggedIn(rig);
             // The failure message ends the procedure: no results are read and no refresh follows.
             rig.fake->script.submitUrl = 0;
         },
         click("Command2"),
         {"LoggedIn", "SubmitUrl(http://page.example/)", "message: Failed to submit URL!"},
         kNoResults,
         kEntries},
        {"BatchNeedsALogin",
         pageAndResults,
         click("Command3"),
         {"LoggedIn", notLoggedIn},
         {{"Label9", QString()}},
         kEntries},
        {"BatchGoesOnAfterFailedPagesAndEmptiesTheList",
         [](FormRig& rig) {
             loggedIn(rig);
             // Every SubmitUrl fails, yet the batch still posts all three entries, sleeping one
             // second after each. It shows no message, empties List1 and leaves the last progress
             // caption in Label9.
             rig.fake->script.submitUrl = 0;
         },
         click("Command3"),
         {"LoggedIn", "SubmitUrl(http://e1.example/)", "SleepSec(1)", "SubmitUrl(http://e2.example/)", "SleepSec(1)",
          "SubmitUrl(http://e3.example/)", "SleepSec(1)"},
         {{"Label9", QStringLiteral("Submitting page\r\n 3 out of  3")}},
         QStringList()},
        {"BatchOverAnEmptyListShowsNoProgress",
         [](FormRig& rig) {
             loggedIn(rig);
             // With no entries, only LoggedIn is called and Label9 stays empty.
             rig.setList({});
         },
         click("Command3"),
         {"LoggedIn"},
         {{"Label9", QString()}},
         QStringList()},
        {"GetInfoShowsResultsAndRefreshes", pageAndResults, click("Command4"),
         join({{"FetchPageInfo(http://page.example/)"}, kResults, kRefresh}), kShownResults, kLinks},
        {"GetInfoFailureStillRefreshes",
         [](FormRig& rig) {
             pageAndResults(rig);
             // Unlike the submit failures, a failed fetch still ends with a refresh, so List1
             // becomes kLinks.
             rig.fake->script.fetchPageInfo = 0;
         },
         click("Command4"),
         join({{"FetchPageInfo(http://page.example/)", "message: Failed to download URL!"}, kRefresh}), kNoResults,
         kLinks},
        {"SubmitNeedsALogin", pageAndResults, click("Command5"), {"LoggedIn", notLoggedIn}, {}, kEntries},
        {"SubmitPostsTheFieldsRefreshesThenTells",
         explicitFields,
         click("Command5"),
         join({{"LoggedIn", "SubmitExplicit(http://page.example/,My title,My words,a b c)"},
               kRefresh,
               {"message: Submitted!"}}),
         {{"Label9", QString()}, {"Text4", QStringLiteral("My title")}},
         kLinks},
        {"SubmitWithEmptiedFieldsStillPosts",
         loggedIn,
         click("Command5"),
         join({{"LoggedIn", "SubmitExplicit(http://page.example/,,,)"}, kRefresh, {"message: Submitted!"}}),
         {},
         kLinks},
        {"SubmitFailure",
         [](FormRig& rig) {
             explicitFields(rig);
             // No refresh follows this failure, so List1 keeps kEntries.
             rig.fake->script.submitExplicit = 0;
         },
         click("Command5"),
         {"LoggedIn", "SubmitExplicit(http://page.example/,My title,My words,a b c)", "message: Failed to submit URL!"},
         {{"Label9", QString()}},
         kEntries},
        {"FirstLoginOfANameShowsTheNotice",
         [](FormRig& rig) { rig.fake->script.needsInitialSubmit = 1; },
         click("Command6"),
         {"NeedsInitialSubmit(myLoginName)",
          "message: Logging into this account for the first time will automatically submit the URL "
          "https://www.fenwold.example/.\r\nClick OK to proceed with this one-time submission.",
          "Login(myLoginName,yourSecret)"},
         {{"Label8", QStringLiteral("Login Success!")}},
         {}},
        {"LaterLoginShowsNoNotice",
         [](FormRig& rig) {
             // The name and password reach both calls unchanged, space and non-ASCII included.
             // Cases that leave these boxes alone send the window's own initial texts.
             rig.box("Text2")->setText(QStringLiteral("Alice"));
             rig.box("Text3")->setText(QStringLiteral("p\u00e4ss word"));
         },
         click("Command6"),
         {"NeedsInitialSubmit(Alice)", "Login(Alice,p\u00e4ss word)"},
         {{"Label8", QStringLiteral("Login Success!")}},
         {}},
        {"FailedLogin",
         [](FormRig& rig) { rig.fake->script.login = 0; },
         click("Command6"),
         {"NeedsInitialSubmit(myLoginName)", "Login(myLoginName,yourSecret)"},
         {{"Label8", QStringLiteral("Login Failed!")}},
         {}},
        {"ClearListEmptiesBoth", pageAndResults, click("Command7"), {"ClearLinks"}, {}, QStringList()},
        {"ClickInInfoModeFetchesCopiesAndRefreshes",
         pageAndResults,
         clickEntry(false),
         join({{"FetchPageInfo(http://e2.example/)"}, kResults, kRefresh}),
         {{"Text1", QStringLiteral("http://e2.example/")}, {"Text4", QStringLiteral("Die alte Br\u00fccke")}},
         kLinks},
        {"ClickInInfoModeCopiesTheEntryEvenWhenTheFetchFails",
         [](FormRig& rig) {
             pageAndResults(rig);
             // Text1 gets the entry before the fetch, so it shows e2 even though the fetch failed
             // and Text4 stays empty.
             rig.fake->script.fetchPageInfo = 0;
         },
         clickEntry(false),
         join({{"FetchPageInfo(http://e2.example/)", "message: Failed to download URL!"}, kRefresh}),
         {{"Text1", QStringLiteral("http://e2.example/")}, {"Text4", QString()}},
         kLinks},
        {"ClickInPostingModeNeedsALogin", pageAndResults, clickEntry(true), {"LoggedIn", notLoggedIn}, {}, kEntries},
        {"ClickInPostingModePostsAndRemovesTheEntryOnly",
         loggedIn,
         clickEntry(true),
         join({{"LoggedIn", "SubmitUrl(http://e2.example/)"}, kResults, {"message: Submitted!"}}),
         {{"Text1", QStringLiteral("http://page.example/")}, {"Text6", QStringLiteral("bridge river stone")}},
         QStringList{kEntries[0], kEntries[2]}},
        {"ClickInPostingModeFailureKeepsTheEntry",
         [](FormRig& rig) {
             loggedIn(rig);
             // The post fails, so e2 stays in List1 and the boxes stay empty. On success, Text1
             // keeps the page and no refresh runs.
             rig.fake->script.submitUrl = 0;
         },
         clickEntry(true),
         {"LoggedIn", "SubmitUrl(http://e2.example/)", "message: Failed to submit URL!"},
         kNoResults,
         kEntries},
    };
}

// The event list must match exactly, order included. After that, only the named controls are
// compared, and List1 only when a list is given.
void check(FormRig& rig, const ProcedureCase& expected) {
    EXPECT_EQ(rig.events, expected.events);
    // Streaming the name tells which control differed.
    for (const auto& [name, text] : expected.texts) EXPECT_EQ(rig.textOf(name), text) << name;
    if (expected.list) {
        EXPECT_EQ(rig.listEntries(), *expected.list);
    }
    // failures collects the reports of the component's failure handler; no case in the table
    // expects one.
    EXPECT_TRUE(rig.failures.isEmpty());
}

}  // namespace

class Form1ProceduresTest : public FormRigTest {};

TEST_F(Form1ProceduresTest, EachProcedureCallsShowsAndLeavesWhatItShould) {
    for (const ProcedureCase& procedure : procedureCases()) {
        SCOPED_TRACE(procedure.name);
        // A fresh rig per case, so no window, list or fake script carries over between cases.
        FormRig rig;
        procedure.arrange(rig);
        procedure.act(rig);
        check(rig, procedure);
    }
}

TEST_F(Form1ProceduresTest, LoadPutsTheLastLoginIntoTheBoxes) {
    FormRig rig;
    rig.fake->script.defaultLogin = QStringLiteral("J\u00fcrgen");
    rig.fake->script.defaultPassword = QStringLiteral("tr\u00e4ume");
    rig.form->Form_Load();
    // Only check reads this struct, so the name and the arrange and act functions stay empty.
    check(rig, {"",
                {},
                {},
                {"Authorize", "DefaultLogin", "DefaultPassword"},
                {{"Text2", QStringLiteral("J\u00fcrgen")}, {"Text3", QStringLiteral("tr\u00e4ume")}},
                {}});
}

TEST_F(Form1ProceduresTest, LoadNamesTheRealDataDirectoryWhenItCannotBeMade) {
    FormRig rig;
    rig.fake->script.authorize = 0;
    rig.fake->script.defaultLogin = QStringLiteral("unused");
    rig.form->Form_Load();
    // Authorize failed, so the message names the data directory with its trailing slash.
    // DefaultLogin is never read: Text2 keeps myLoginName although the script offers another name.
    std::string directory = scratch.file("fenwold") + "/";
    check(rig, {"",
                {},
                {},
                {"Authorize", "message: Unable to create the directory " + directory},
                {{"Text2", QStringLiteral("myLoginName")}, {"Text3", QStringLiteral("yourSecret")}},
                {}});
}

TEST_F(Form1ProceduresTest, ListChangesMadeByTheWindowNeverCountAsClicks) {
    // Refilling, emptying and removing all move or drop List1's current entry; none of them may
    // fetch or post that entry.
    FormRig rig;
    loggedIn(rig);
    // This fetch is the one FetchPageInfo expected below.
    rig.click("Command4");  // refills List1 from the component
    rig.list()->setCurrentRow(0);
    rig.click("Command7");  // empties it
    rig.setList(kEntries);
    rig.list()->setCurrentRow(1);
    rig.get<QRadioButton>("Option1")->setChecked(true);
    // The only post expected. It must also leave no current entry once e2 is removed.
    rig.clickEntry(1);  // posts and removes e2
    int fetches = 0, posts = 0;
    for (const std::string& event : rig.events) {
        // rfind with position 0 is a starts-with test; an extra count would mean a list change ran
        // the entry's action.
        fetches += event.rfind("FetchPageInfo", 0) == 0;
        posts += event.rfind("SubmitUrl", 0) == 0;
    }
    EXPECT_EQ(fetches, 1);
    EXPECT_EQ(posts, 1);
    EXPECT_EQ(rig.list()->currentItem(), nullptr);
    EXPECT_EQ(rig.listEntries(), (QStringList{kEntries[0], kEntries[2]}));
}

TEST_F(Form1ProceduresTest, AMemberFailingAtTheComLevelIsReportedAndReadsAsFailure) {
    FormRig rig;
    loggedIn(rig);
    // The named member now returns a failure code. The failure handler reports the member and
    // code, and the window treats the call as failed, showing its usual message.
    rig.fake->script.failingMember = "SubmitUrl";
    rig.click("Command2");
    EXPECT_EQ(rig.failures, QStringList{QStringLiteral(
                                "IQuillmarkSubmit::SubmitUrl failed with HRESULT 0x80004005 (unspecified failure)")});
    EXPECT_EQ(rig.events, (Events{"LoggedIn", "SubmitUrl(http://page.example/)", "message: Failed to submit URL!"}));

    // A string result that came with a failure code is not shown (and is still freed).
    FormRig other;
    pageAndResults(other);
    other.fake->script.failingMember = "LastTitle";
    // A different failure code, on a string result this time.
    other.fake->script.failure = E_UNEXPECTED;
    other.click("Command4");
    // Only Text4 is blank; Text5 still shows LastExtended, so one failing member does not stop the
    // others from being read.
    EXPECT_EQ(other.textOf("Text4"), QString());
    EXPECT_EQ(other.textOf("Text5"), QStringLiteral("A bridge & its story"));
    EXPECT_EQ(other.failures.size(), 1);
}
