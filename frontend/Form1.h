// Form1.h: the Markwright window, every action of which is a call of the bookmarking component.
//
// The window holds one component (IQuillmarkSubmit) for its whole life and calls it on its own
// thread; each call blocks the window, so a status label that must show during the call is
// repainted at once just before it, and nothing runs the event loop while a call is under way.
// The controls carry their names as object names ("Command1", "Text3", ...), placed in pixels at
// their twips / 15, in a fixed tab order. Messages go through a MessageSink.
#pragma once

#include <QWidget>

#include "frontend/QuillmarkCaller.h"

class MessageSink;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;

class Form1 : public QWidget {
public:
    // Takes a reference to `quill` (not null), released with the window.
    Form1(IQuillmarkSubmit* quill, MessageSink& messages, QWidget* parent = nullptr);
    ~Form1() override;

    // For the caller's handling of members that fail at the COM level.
    QuillmarkCaller& component() { return quill; }

    // Run when the window loads, before it is shown.
    void Form_Load();
    // List1 becomes the component's link list.
    void RefreshList();

    void Command1_Click();  // Load URLs from File
    void Command2_Click();  // Quick Submit!
    void Command3_Click();  // Batch Submit
    void Command4_Click();  // Get Info
    void Command5_Click();  // Submit!
    void Command6_Click();  // Login
    void Command7_Click();  // Clear List
    // A user's click on an entry of List1; list changes made by the window never run it.
    void List1_Click();

    // The first-login notice, naming the address of the one-time promotional bookmark.
    static QString firstLoginMessage();

private:
    void createControls();
    void createFrameControls();
    void arrangeTabOrder();
    void connectEvents();

    void setStatus(const QString& text);
    void clearStatus();
    void showResults();
    // True (after the message) when the component is not logged in.
    bool notLoggedIn();

    QuillmarkCaller quill;
    MessageSink& messages;

    QLabel* Label1 = nullptr;
    QListWidget* List1 = nullptr;
    QPushButton* Command1 = nullptr;
    QLabel* Label2 = nullptr;
    QLineEdit* Text1 = nullptr;
    QGroupBox* Frame1 = nullptr;
    QLabel* Label3 = nullptr;
    QLabel* Label4 = nullptr;
    QLineEdit* Text2 = nullptr;
    QLineEdit* Text3 = nullptr;
    QPushButton* Command2 = nullptr;
    QLabel* Label5 = nullptr;
    QLabel* Label6 = nullptr;
    QLabel* Label7 = nullptr;
    QPushButton* Command3 = nullptr;
    QPushButton* Command4 = nullptr;
    QPushButton* Command5 = nullptr;
    QLineEdit* Text4 = nullptr;
    QLineEdit* Text5 = nullptr;
    QLineEdit* Text6 = nullptr;
    QPushButton* Command6 = nullptr;
    QLabel* Label8 = nullptr;
    QPushButton* Command7 = nullptr;
    QRadioButton* Option1 = nullptr;
    QRadioButton* Option2 = nullptr;
    QLabel* Label9 = nullptr;
    QLabel* Label10 = nullptr;
    QLineEdit* Text7 = nullptr;
    QLabel* Label11 = nullptr;
};
