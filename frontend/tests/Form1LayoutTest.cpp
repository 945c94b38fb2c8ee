// Form1LayoutTest.cpp: the window as built: places, tab order, fonts, masked password, initial
// texts; and a picture of it for a person to look at.
#include <QGroupBox>
#include <QSet>
#include <algorithm>

#include "frontend/UserDataDirectory.h"
#include "frontend/tests/FormRig.h"

namespace {

// One expected placement: the control's object name, its parent's object name, and its geometry in
// pixels relative to that parent.
struct Place {
    const char* name;
    const char* parent;
    QRect pixels;
};

}  // namespace

class Form1LayoutTest : public FormRigTest {};

TEST_F(Form1LayoutTest, WindowAndControlsSitWhereTheyWereDesigned) {
    FormRig rig;
    EXPECT_EQ(rig.form->windowTitle(), QStringLiteral("!Markwright! by Fenwold"));
    // 10605 / 15 = 707 and 6780 / 15 = 452.
    EXPECT_EQ(rig.form->size(), QSize(707, 452));  // 10605 x 6780 twips
    // Each rectangle is the designed twips divided by 15, with truncation. Command1's {3360, 6240,
    // 1815, 375} gives {224, 416, 121, 25}, and List1's height of 3765 gives 251. Frame controls
    // are measured from Frame1, so Text2's {120, 600, 2295, 285} becomes {8, 40, 153, 19}.
    const Place places[] = {
        {"Label1", "Form1", {8, 128, 113, 17}},     {"List1", "Form1", {8, 152, 505, 251}},
        {"Command1", "Form1", {224, 416, 121, 25}}, {"Frame1", "Form1", {520, 8, 169, 177}},
        {"Text2", "Frame1", {8, 40, 153, 19}},      {"Command6", "Frame1", {56, 152, 73, 17}},
        {"Label8", "Frame1", {24, 128, 129, 17}},   {"Option1", "Form1", {136, 128, 145, 17}},
        {"Label9", "Form1", {528, 192, 169, 105}},  {"Text7", "Form1", {408, 424, 297, 19}},
        {"Label11", "Form1", {520, 376, 177, 33}},
    };
    for (const Place& place : places) {
        auto* control = rig.get<QWidget>(place.name);
        EXPECT_EQ(control->geometry(), place.pixels) << place.name;
        // The parent check makes sure that frame-relative coordinates mean what the table says.
        EXPECT_EQ(control->parentWidget()->objectName(), QLatin1String(place.parent)) << place.name;
    }
}

TEST_F(Form1LayoutTest, TabGoesThroughTheControlsInTheDesignedOrder) {
    FormRig rig;
    const QStringList order{"List1",    "Command1", "Text1",    "Text2",   "Text3", "Command2",
                            "Command3", "Command4", "Command5", "Text4",   "Text5", "Text6",
                            "Command6", "Command7", "Option1",  "Option2", "Text7"};
    const QSet<QString> named(order.begin(), order.end());
    QStringList visited;
    QWidget* widget = rig.get<QWidget>("List1");
    // Walks the focus chain from List1 and keeps each named control at its first visit. The chain
    // also passes through other widgets and wraps around, so names already seen are skipped, and
    // the 200-step limit ends the walk if some control is never reached.
    for (int steps = 0; steps < 200 && visited.size() < order.size(); ++steps) {
        if (named.contains(widget->objectName()) && !visited.contains(widget->objectName()))
            visited << widget->objectName();
        widget = widget->nextInFocusChain();
    }
    EXPECT_EQ(visited, order);
}

TEST_F(Form1LayoutTest, FontsAndColours) {
    FormRig rig;
    struct Expected {
        const char* name;
        const char* family;
        qreal points;
        bool bold;
        Qt::Alignment horizontal;
    };
    // Label2 has no font of its own, so it checks the window's default regular-weight font.
    const Expected fonts[] = {
        {"Label1", "MS Sans Serif", 8.25, true, Qt::AlignLeft},
        {"Label8", "MS Sans Serif", 8.25, true, Qt::AlignHCenter},
        {"Label9", "MS Sans Serif", 12, true, Qt::AlignHCenter},
        {"Label11", "Verdana", 8.25, true, Qt::AlignLeft},
        {"Label2", "MS Sans Serif", 8.25, false, Qt::AlignLeft},
    };
    for (const Expected& expected : fonts) {
        QLabel* label = rig.label(expected.name);
        EXPECT_EQ(label->font().family(), QLatin1String(expected.family)) << expected.name;
        EXPECT_EQ(label->font().pointSizeF(), expected.points) << expected.name;
        // 700 and 400 are Qt's values for QFont::Bold and QFont::Normal.
        EXPECT_EQ(label->font().weight(), expected.bold ? 700 : 400) << expected.name;
        // Only the horizontal bits are compared, since label() always adds Qt::AlignTop.
        EXPECT_EQ(label->alignment() & Qt::AlignHorizontal_Mask, expected.horizontal) << expected.name;
    }
    EXPECT_EQ(rig.label("Label11")->palette().color(QPalette::WindowText), QColor(128, 0, 0));
}

TEST_F(Form1LayoutTest, InitialStateAndMaskedPassword) {
    FormRig rig;
    QLineEdit* password = rig.box("Text3");
    EXPECT_EQ(password->echoMode(), QLineEdit::Password);
    // Ten asterisks for the ten characters of "yourSecret", drawn with the password character that
    // the style sheet sets to 42.
    EXPECT_EQ(password->displayText(), QStringLiteral("**********"));
    EXPECT_EQ(rig.box("Text2")->displayText(), QStringLiteral("myLoginName"));
    EXPECT_TRUE(rig.get<QRadioButton>("Option2")->isChecked());
    EXPECT_FALSE(rig.get<QRadioButton>("Option1")->isChecked());
    EXPECT_EQ(rig.get<QRadioButton>("Option1")->text(), QStringLiteral("Submit to Quillmark  or "));
    EXPECT_EQ(rig.textOf("Label8"), QStringLiteral("Not Logged In"));
    EXPECT_EQ(rig.textOf("Text1"), QStringLiteral("http://"));
    // UserDataDirectory::path() ends with '/', so the default file name is that directory followed
    // directly by urls.txt.
    EXPECT_EQ(rig.textOf("Text7"), QString::fromStdString(scratch.file("fenwold") + "/urls.txt"));
    EXPECT_EQ(rig.get<QGroupBox>("Frame1")->title(), QStringLiteral("Quillmark Login"));
    EXPECT_TRUE(rig.list()->count() == 0);
    // Building the window calls nothing; loading it is Form_Load's business.
    EXPECT_TRUE(rig.events.empty());
}

TEST_F(Form1LayoutTest, PictureOfTheWindowDuringABatch) {
    // Taken from inside the first post of a batch, so it shows a filled list, results and the
    // two-line progress text; a person checks that the window reads well.
    FormRig rig;
    rig.fake->script.loggedIn = 1;
    rig.box("Text1")->setText(QStringLiteral("http://www.example.org/gardening/roses.html"));
    rig.box("Text4")->setText(QStringLiteral("Roses for Small Gardens"));
    rig.box("Text5")->setText(QStringLiteral("How to choose, plant and prune roses in a small garden"));
    rig.box("Text6")->setText(QStringLiteral("roses garden prune plant"));
    rig.get<QLabel>("Label8")->setText(QStringLiteral("Login Success!"));
    rig.setList({QStringLiteral("http://www.example.org/gardening/roses.html"),
                 QStringLiteral("http://www.example.org/gardening/herbs.html"),
                 QStringLiteral("http://www.example.org/gardening/tools.html")});
    QString saved = QStringLiteral(FRONTEND_TEST_OUTPUT_DIR "/markwright-window.png");
    bool grabbed = false;
    // The hook runs inside the fake's call, before it returns, so the grab shows the window as it
    // is mid-batch. rfind at position 0 is a prefix test, and `grabbed` limits the picture to the
    // first SubmitUrl.
    rig.fake->onCall = [&](const std::string& call) {
        if (grabbed || call.rfind("SubmitUrl", 0) != 0) return;
        // QPixmap::save returns false on failure, so `grabbed` stays false if the file cannot be
        // written.
        grabbed = rig.form->grab().save(saved);
    };
    rig.click("Command3");
    // Fails both when no SubmitUrl call happened during the batch and when saving failed. The path
    // is printed so the picture can be found.
    EXPECT_TRUE(grabbed) << saved.toStdString();
}
