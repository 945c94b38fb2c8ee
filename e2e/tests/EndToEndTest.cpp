// EndToEndTest.cpp: a user's road through Markwright on an X display: log in, Get Info on a local
// page, Submit!, and the stand-in service holds the bookmark with the page's title and
// description. The component is the registered libquillmarkx.so, created by its ProgID as the
// program creates it. A screenshot of the window is saved in the build tree.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <cstdlib>
#include <string>
#include <vector>

#include "control/IQuillmarkSubmit.h"
#include "frontend/Form1.h"
#include "frontend/MessageSink.h"
#include "platform/com/ComActivation.h"
#include "testsupport/NginxPeer.h"
#include "testsupport/ScratchDir.h"
#include "testsupport/StandInService.h"

namespace {

// Keeps each message as text, in the order shown, instead of displaying it, so the test can count
// the messages and read them.
class RecordingSink : public MessageSink {
public:
    void showMessage(const QString& text) override { shown.push_back(text.toStdString()); }
    std::vector<std::string> shown;
};

// Finds a control by its object name. A missing name records a non-fatal failure that names the
// control.
template <class Control>
Control* control(Form1& form, const char* name) {
    auto* found = form.findChild<Control*>(QString::fromLatin1(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
}

// The title is wrapped in newlines and blanks and holds an entity, and the description holds
// &amp;. The checks after Get Info expect both trimmed and decoded.
const char kPage[] =
    "<html><head><title>\n  Die alte Br&uuml;cke\n</title>\n"
    "<meta name=\"description\" content=\"Tom &amp; Jerry cross the old bridge.\">\n"
    "</head><body><a href=\"/other.html\">more</a></body></html>\n";

}  // namespace

TEST(EndToEnd, LogInGetInfoAndSubmitThroughTheWindow) {
    ScratchDir home;
    ASSERT_TRUE(home.ok());
    // The registry, data directory and XDG locations all point into the scratch directory. They
    // are set before registration, because the registration tool runs as a child process and
    // inherits this environment.
    setenv("QUILLMARK_REGISTRY", home.file("registry").c_str(), 1);
    setenv("QUILLMARK_DATA_DIR", home.file("data/").c_str(), 1);
    setenv("XDG_CONFIG_HOME", home.file("config").c_str(), 1);
    setenv("XDG_DATA_HOME", home.file("share").c_str(), 1);
    // The command line is built by joining the two macro literals. The tool's output is discarded,
    // and any nonzero exit status fails the test.
    ASSERT_EQ(std::system(QUILLMARK_REGSVR " " QUILLMARKX_MODULE " >/dev/null"), 0);

    StandIn service;
    // The service knows one account, whose login and password are the ones typed into Text2 and
    // Text3 below.
    ASSERT_TRUE(service.start({"--account", "alice:s3cret"}));
    // Exported before the component is created in this process, so the component can find the
    // service.
    setenv("QUILLMARK_SERVICE_URL", ("http://127.0.0.1:" + std::to_string(service.port())).c_str(), 1);
    NginxPeer site;
    site.writeFile("garden.html", kPage);
    ASSERT_TRUE(site.start("server { listen 127.0.0.1:{PORT}; root {ROOT}; }"));
    std::string pageUrl = site.url("/garden.html");

    IQuillmarkSubmit* quill = nullptr;
    // The component is created by its version-independent ProgID, as the program creates it. The
    // pointer's reference is released after the inner block has destroyed the form.
    ASSERT_EQ(platform::createInstanceByProgId(kQuillmarkSubmitVersionIndependentProgId, IID_IQuillmarkSubmit,
                                               reinterpret_cast<void**>(&quill)),
              S_OK);
    {
        RecordingSink messages;
        Form1 form(quill, messages);
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
        // Called by hand, as it is in the program. It fills Text2 and Text3 with the defaults,
        // which the next lines overwrite.
        form.Form_Load();

        control<QLineEdit>(form, "Text2")->setText("alice");
        control<QLineEdit>(form, "Text3")->setText("s3cret");
        QTest::mouseClick(control<QPushButton>(form, "Command6"), Qt::LeftButton);
        EXPECT_EQ(control<QLabel>(form, "Label8")->text().toStdString(), "Login Success!");
        // Exactly one message is expected: the first-login notice shown before the login call.
        ASSERT_EQ(messages.shown.size(), 1u);
        EXPECT_NE(messages.shown[0].find("for the first time will automatically submit the URL https://www.fenwold.example/."),
                  std::string::npos);

        control<QLineEdit>(form, "Text1")->setText(QString::fromStdString(pageUrl));
        QTest::mouseClick(control<QPushButton>(form, "Command4"), Qt::LeftButton);
        // The &uuml; entity arrives as its two UTF-8 bytes, and the surrounding whitespace is
        // gone.
        EXPECT_EQ(control<QLineEdit>(form, "Text4")->text().toStdString(), "Die alte Br\xC3\xBC" "cke");
        EXPECT_EQ(control<QLineEdit>(form, "Text5")->text().toStdString(), "Tom & Jerry cross the old bridge.");
        EXPECT_EQ(control<QLineEdit>(form, "Text6")->text().toStdString(),
                  "alte cross bridge die br\xC3\xBC" "cke jerry tom old");

        // Submit! posts the four boxes exactly as Get Info left them.
        QTest::mouseClick(control<QPushButton>(form, "Command5"), Qt::LeftButton);
        ASSERT_EQ(messages.shown.size(), 2u);
        EXPECT_EQ(messages.shown[1], "Submitted!");
        // Lets pending paint events run before the window is grabbed.
        QTest::qWait(50);
        form.grab().save(QString::fromLatin1(E2E_OUTPUT_DIR "/markwright-e2e.png"));
    }
    quill->Release();

    // The service received the page's own UTF-8 text: the promotional post first, then ours.
    std::vector<std::string> requests = service.requests();
    // The last of the three requests is the window's own post.
    ASSERT_EQ(requests.size(), 3u);
    const std::string& post = requests[2];
    // An rfind at position 0 tests for a prefix.
    EXPECT_EQ(post.rfind("POST /alice HTTP/1.1\r\n", 0), 0u) << post;
    // Form encoding turns spaces into +, and &, . and ü into percent escapes, the last as its
    // UTF-8 bytes.
    EXPECT_NE(post.find("description=Die+alte+Br%C3%BCcke&extended=Tom+%26+Jerry+cross+the+old+bridge%2E&tags=alte+cross+bridge+die+br%C3%BCcke+jerry+tom+old&submit=+save+"),
              std::string::npos)
        << post;
}

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // Created after InitGoogleTest has removed its own flags, and before any widget exists.
    QApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
