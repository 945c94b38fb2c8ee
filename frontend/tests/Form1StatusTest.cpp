// Form1StatusTest.cpp: what the status labels show while a component call blocks the window.
//
// The fake component looks at the window from inside each call: the status text must already be
// set and painted (a label repainted at once, since no event loop runs until the call returns),
// and no queued event may have run.
#include <QEvent>
#include <QObject>
#include <QTimer>
#include <map>

#include "frontend/tests/FormRig.h"

namespace {

// Remembers the caption each watched label had when it was last painted.
class PaintWatch : public QObject {
public:
    void watch(QLabel* label) { label->installEventFilter(this); }
    QString lastPainted(QLabel* label) const { return m_painted.value(label, QStringLiteral("<never painted>")); }

protected:
    bool eventFilter(QObject* object, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            if (auto* label = qobject_cast<QLabel*>(object)) m_painted[label] = label->text();
        }
        return false;
    }

private:
    QHash<QLabel*, QString> m_painted;
};

struct StatusCase {
    const char* name;
    bool loggedIn;
    const char* button;
    const char* member;  // the blocking call to look from
    const char* label;
    QStringList shown;  // the label's text at each such call, in order
};

}  // namespace

class Form1StatusTest : public FormRigTest {};

TEST_F(Form1StatusTest, StatusIsPaintedBeforeEachBlockingCall) {
    const StatusCase cases[] = {
        {"QuickSubmit", true, "Command2", "SubmitUrl", "Label9", {QStringLiteral("Submitting...")}},
        {"GetInfo", false, "Command4", "FetchPageInfo", "Label9", {QStringLiteral("Fetching Page...")}},
        {"Submit", true, "Command5", "SubmitExplicit", "Label9", {QStringLiteral("Submitting...")}},
        {"Login", false, "Command6", "Login", "Label8", {QStringLiteral("Please wait...")}},
        {"Batch",
         true,
         "Command3",
         "SubmitUrl",
         "Label9",
         {QStringLiteral("Submitting page\r\n 1 out of  3"), QStringLiteral("Submitting page\r\n 2 out of  3"),
          QStringLiteral("Submitting page\r\n 3 out of  3")}},
    };
    for (const StatusCase& status : cases) {
        SCOPED_TRACE(status.name);
        FormRig rig;
        rig.fake->script.loggedIn = status.loggedIn;
        rig.setList({QStringLiteral("http://a/"), QStringLiteral("http://b/"), QStringLiteral("http://c/")});
        QLabel* label = rig.label(status.label);
        PaintWatch paints;
        paints.watch(label);
        bool queuedEventRan = false;
        QTimer::singleShot(0, [&queuedEventRan] { queuedEventRan = true; });
        QStringList shown;
        rig.fake->onCall = [&](const std::string& call) {
            if (call.rfind(status.member, 0) != 0) return;
            shown << label->text();
            EXPECT_EQ(paints.lastPainted(label), label->text());
            EXPECT_FALSE(queuedEventRan);
        };
        rig.click(status.button);
        EXPECT_EQ(shown, status.shown);
        QTest::qWait(0);
        EXPECT_TRUE(queuedEventRan);
    }
}

TEST_F(Form1StatusTest, ProgressCountsUseTheRuntimeNumberSpacing) {
    FormRig rig;
    rig.fake->script.loggedIn = 1;
    QStringList entries;
    for (int i = 1; i <= 12; ++i) entries << QStringLiteral("http://p%1/").arg(i);
    rig.setList(entries);
    QStringList shown;
    rig.fake->onCall = [&](const std::string& call) {
        if (call.rfind("SubmitUrl", 0) == 0) shown << rig.textOf("Label9");
    };
    rig.click("Command3");
    ASSERT_EQ(shown.size(), 12);
    EXPECT_EQ(shown[0], QStringLiteral("Submitting page\r\n 1 out of  12"));
    EXPECT_EQ(shown[11], QStringLiteral("Submitting page\r\n 12 out of  12"));
}
