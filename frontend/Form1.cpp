// Form1.cpp: the window's procedures, each a short sequence of component calls and messages.
#include "frontend/Form1.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>

#include "control/IQuillmarkSubmit.h"
#include "frontend/MessageSink.h"
#include "frontend/UserDataDirectory.h"

namespace {

// The runtime's number-to-text conversion: a non-negative number gets a leading blank, where a
// negative one has its minus sign.
QString runtimeStr(LONG number) {
    // For example, 3 gives " 3" and -2 gives "-2".
    QString digits = QString::number(number);
    return number >= 0 ? QLatin1Char(' ') + digits : digits;
}

// Result texts start at their beginning, as a reader expects, not scrolled to their end.
void setBoxText(QLineEdit* box, const QString& text) {
    box->setText(text);
    box->setCursorPosition(0);
}

}  // namespace

Form1::Form1(IQuillmarkSubmit* quill, MessageSink& messages, QWidget* parent)
    : QWidget(parent), quill(quill), messages(messages) {
    // The controls are created first, because the tab order and the event connections both need
    // them.
    createControls();
    arrangeTabOrder();
    connectEvents();
}

Form1::~Form1() = default;

QString Form1::firstLoginMessage() {
    return QStringLiteral("Logging into this account for the first time will automatically submit the URL ") +
           QLatin1String(kQuillmarkPromotionalUrl) + QStringLiteral(".\r\nClick OK to proceed with this one-time submission.");
}

void Form1::setStatus(const QString& text) {
    Label9->setText(text);
    // Repainted at once, because the component call that follows blocks the event loop, so a
    // queued update would not show until after the call.
    Label9->repaint();
}

void Form1::clearStatus() { setStatus(QString()); }

// Each box takes the component's values from its last fetch or submission.
void Form1::showResults() {
    setBoxText(Text4, quill.LastTitle());
    setBoxText(Text5, quill.LastExtended());
    setBoxText(Text6, quill.LastTags());
}

bool Form1::notLoggedIn() {
    // Any nonzero LoggedIn result counts as logged in.
    if (quill.LoggedIn() != 0) return false;
    messages.showMessage(QStringLiteral("Not yet logged in!"));
    return true;
}

void Form1::RefreshList() {
    List1->clear();
    // The count is read once, and the links are fetched by index from 0 to count - 1.
    const LONG count = quill.NumLinks();
    for (LONG i = 0; i < count; ++i) List1->addItem(quill.GetLink(i));
}

void Form1::Form_Load() {
    // If Authorize returns zero, the message names the data directory and no defaults are filled
    // in.
    if (quill.Authorize() == 0) {
        messages.showMessage(QStringLiteral("Unable to create the directory ") + UserDataDirectory::path());
        return;
    }
    setBoxText(Text2, quill.DefaultLogin());
    setBoxText(Text3, quill.DefaultPassword());
}

void Form1::Command1_Click() {
    if (quill.LoadUrls(Text7->text()) == 0) {
        messages.showMessage(QStringLiteral("Failed to load URLs!"));
        return;
    }
    RefreshList();
}

void Form1::Command2_Click() {
    if (notLoggedIn()) return;
    setStatus(QStringLiteral("Submitting..."));
    const LONG result = quill.SubmitUrl(Text1->text());
    // The status is cleared before any message, so a message is never shown with "Submitting..."
    // still on screen.
    clearStatus();
    if (result == 0) {
        messages.showMessage(QStringLiteral("Failed to submit URL!"));
        return;
    }
    showResults();
    messages.showMessage(QStringLiteral("Submitted!"));
    // The list is refreshed only after the message.
    RefreshList();
}

void Form1::Command3_Click() {
    if (notLoggedIn()) return;
    // The count is taken once, and no entry is removed during the loop. Afterwards List1 is
    // emptied, including the entries that failed.
    const int count = List1->count();
    for (int i = 0; i < count; ++i) {
        // With count 3, the first pass shows "Submitting page\r\n 1 out of  3", because runtimeStr
        // adds a blank before each non-negative number.
        setStatus(QStringLiteral("Submitting page\r\n") + runtimeStr(i + 1) + QStringLiteral(" out of ") +
                  runtimeStr(count));
        // A page that fails does not stop the batch.
        quill.SubmitUrl(List1->item(i)->text());
        quill.SleepSec(1);
    }
    List1->clear();
}

void Form1::Command4_Click() {
    setStatus(QStringLiteral("Fetching Page..."));
    const LONG result = quill.FetchPageInfo(Text1->text());
    clearStatus();
    if (result == 0) {
        messages.showMessage(QStringLiteral("Failed to download URL!"));
    } else {
        showResults();
    }
    // The list is refreshed whether or not the fetch succeeded.
    RefreshList();
}

void Form1::Command5_Click() {
    if (notLoggedIn()) return;
    setStatus(QStringLiteral("Submitting..."));
    // Whatever the user typed over the fetched title, description or tags is what gets posted.
    const LONG result = quill.SubmitExplicit(Text1->text(), Text4->text(), Text5->text(), Text6->text());
    clearStatus();
    if (result == 0) {
        messages.showMessage(QStringLiteral("Failed to submit URL!"));
        return;
    }
    RefreshList();
    messages.showMessage(QStringLiteral("Submitted!"));
}

void Form1::Command6_Click() {
    // The notice is shown only when NeedsInitialSubmit returns exactly 1, and always before the
    // login call.
    if (quill.NeedsInitialSubmit(Text2->text()) == 1) messages.showMessage(firstLoginMessage());
    Label8->setText(QStringLiteral("Please wait..."));
    Label8->repaint();
    const LONG result = quill.Login(Text2->text(), Text3->text());
    // Any nonzero result counts as success.
    Label8->setText(result == 0 ? QStringLiteral("Login Failed!") : QStringLiteral("Login Success!"));
}

void Form1::Command7_Click() {
    List1->clear();
    // Both the window's list and the component's link list are emptied.
    quill.ClearLinks();
}

void Form1::List1_Click() {
    const QListWidgetItem* selected = List1->currentItem();
    if (selected == nullptr) return;
    const QString entry = selected->text();
    // When neither option is checked, a click does nothing.
    if (Option2->isChecked()) {
        setStatus(QStringLiteral("Fetching Page..."));
        const LONG result = quill.FetchPageInfo(entry);
        // Text1 shows the entry even when the fetch fails.
        setBoxText(Text1, entry);
        clearStatus();
        if (result == 0) {
            messages.showMessage(QStringLiteral("Failed to download URL!"));
        } else {
            showResults();
        }
        RefreshList();
    } else if (Option1->isChecked()) {
        if (notLoggedIn()) return;
        setStatus(QStringLiteral("Submitting..."));
        const LONG result = quill.SubmitUrl(entry);
        clearStatus();
        if (result == 0) {
            messages.showMessage(QStringLiteral("Failed to submit URL!"));
            return;
        }
        showResults();
        messages.showMessage(QStringLiteral("Submitted!"));
        // The posted entry leaves List1 only; the component's link list keeps it. Nothing is
        // selected afterwards, so no other entry stands for "the selected one" by accident.
        delete List1->takeItem(List1->currentRow());
        List1->setCurrentRow(-1);
    }
}
