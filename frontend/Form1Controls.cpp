// Form1Controls.cpp: the window's controls, their places, texts, fonts and tab order, and the
// events that run the procedures.
//
// Places are given in twips, as the window was designed, and converted at 15 twips to a pixel.
// The six controls of the login frame are placed relative to the frame.
#include <QColor>
#include <QFont>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPalette>
#include <QPushButton>
#include <QRadioButton>
#include <iterator>
#include <limits>

#include "frontend/Form1.h"
#include "frontend/UserDataDirectory.h"

namespace {

struct Twips {
    int left, top, width, height;
};

constexpr int kTwipsPerPixel = 15;
// The client area of the window, in twips.
constexpr int kClientWidth = 10605;
constexpr int kClientHeight = 6780;

QRect pixels(const Twips& where) {
    return QRect(where.left / kTwipsPerPixel, where.top / kTwipsPerPixel, where.width / kTwipsPerPixel,
                 where.height / kTwipsPerPixel);
}

// The runtime's default font, and its bold and larger variants. Where MS Sans Serif is missing,
// the nearest narrow faces come first, so that captions fit the places designed for it.
QFont sansSerif(qreal points, bool bold) {
    QFont font;
    font.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("Microsoft Sans Serif"),
                      QStringLiteral("Liberation Sans"), QStringLiteral("Arimo"),
                      QStringLiteral("DejaVu Sans Condensed"), QStringLiteral("DejaVu Sans")});
    font.setPointSizeF(points);
    if (bold) font.setWeight(QFont::Bold);
    return font;
}

template <class Control>
Control* place(QWidget* parent, const char* name, const Twips& where) {
    auto* control = new Control(parent);
    control->setObjectName(QLatin1String(name));
    control->setGeometry(pixels(where));
    return control;
}

// Captions start at the top and wrap within the label's width, as the runtime draws them.
QLabel* label(QWidget* parent, const char* name, const QString& caption, const Twips& where,
              Qt::Alignment horizontal = Qt::AlignLeft) {
    auto* control = place<QLabel>(parent, name, where);
    control->setText(caption);
    control->setTextFormat(Qt::PlainText);
    control->setAlignment(horizontal | Qt::AlignTop);
    control->setWordWrap(true);
    return control;
}

QLineEdit* textBox(QWidget* parent, const char* name, const QString& text, const Twips& where) {
    auto* control = place<QLineEdit>(parent, name, where);
    // A page's description may be long; the runtime's text box does not cut it at 32767.
    control->setMaxLength(std::numeric_limits<int>::max());
    control->setText(text);
    control->setCursorPosition(0);
    return control;
}

QPushButton* button(QWidget* parent, const char* name, const QString& caption, const Twips& where) {
    auto* control = place<QPushButton>(parent, name, where);
    control->setText(caption);
    control->setAutoDefault(false);
    return control;
}

QRadioButton* optionButton(QWidget* parent, const char* name, const QString& caption, const Twips& where) {
    auto* control = place<QRadioButton>(parent, name, where);
    control->setText(caption);
    return control;
}

}  // namespace

void Form1::createControls() {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("!Markwright! by Fenwold"));
    setFont(sansSerif(8.25, false));
    resize(kClientWidth / kTwipsPerPixel, kClientHeight / kTwipsPerPixel);

    Label1 = label(this, "Label1", QStringLiteral("Click on a URL to:"), {120, 1920, 1695, 255});
    Label1->setFont(sansSerif(8.25, true));
    List1 = place<QListWidget>(this, "List1", {120, 2280, 7575, 3765});
    Command1 = button(this, "Command1", QStringLiteral("Load URLs from File"), {3360, 6240, 1815, 375});
    Label2 = label(this, "Label2", QStringLiteral("Begin with this URL:"), {120, 120, 1575, 255});
    Text1 = textBox(this, "Text1", QStringLiteral("http://"), {1800, 120, 4575, 285});
    createFrameControls();
    Command2 = button(this, "Command2", QStringLiteral("Quick Submit!"), {6480, 120, 1215, 375});
    Label5 = label(this, "Label5", QStringLiteral("Title"), {120, 600, 855, 255});
    Label6 = label(this, "Label6", QStringLiteral("Extended"), {120, 960, 855, 255});
    Label7 = label(this, "Label7", QStringLiteral("Tags"), {120, 1320, 855, 255});
    Command3 = button(this, "Command3", QStringLiteral("Batch Submit"), {120, 6240, 1815, 375});
    Command4 = button(this, "Command4", QStringLiteral("Get Info"), {6480, 600, 1215, 375});
    Command5 = button(this, "Command5", QStringLiteral("Submit!"), {6480, 1080, 1215, 375});
    Text4 = textBox(this, "Text4", QString(), {1080, 600, 5295, 285});
    Text5 = textBox(this, "Text5", QString(), {1080, 960, 5295, 285});
    Text6 = textBox(this, "Text6", QString(), {1080, 1320, 5295, 285});
    Command7 = button(this, "Command7", QStringLiteral("Clear List"), {2040, 6240, 1215, 375});
    // Two blanks before "or" and one after: with Option2 beside it the row reads as one sentence.
    Option1 = optionButton(this, "Option1", QStringLiteral("Submit to Quillmark  or "), {2040, 1920, 2175, 255});
    Option2 = optionButton(this, "Option2", QStringLiteral("Get Info"), {4200, 1920, 1335, 255});
    Option2->setChecked(true);
    Label9 = label(this, "Label9", QString(), {7920, 2880, 2535, 1575}, Qt::AlignHCenter);
    Label9->setFont(sansSerif(12, true));
    Label10 = label(this, "Label10", QStringLiteral("Filename:"), {5280, 6360, 735, 255});
    Text7 = textBox(this, "Text7", UserDataDirectory::path() + QStringLiteral("urls.txt"), {6120, 6360, 4455, 285});
    Label11 = label(this, "Label11", QStringLiteral("A free program from Fenwold"), {7800, 5640, 2655, 495});
    QFont verdana;
    verdana.setFamilies({QStringLiteral("Verdana"), QStringLiteral("DejaVu Sans")});  // Vera: Verdana's widths
    verdana.setPointSizeF(8.25);
    verdana.setWeight(QFont::Bold);
    Label11->setFont(verdana);
    QPalette darkRed = Label11->palette();
    darkRed.setColor(QPalette::WindowText, QColor(128, 0, 0));
    Label11->setPalette(darkRed);
}

void Form1::createFrameControls() {
    Frame1 = place<QGroupBox>(this, "Frame1", {7800, 120, 2535, 2655});
    Frame1->setTitle(QStringLiteral("Quillmark Login"));
    Label3 = label(Frame1, "Label3", QStringLiteral("Name"), {120, 360, 975, 255});
    Label4 = label(Frame1, "Label4", QStringLiteral("Password"), {120, 1080, 1095, 255});
    Text2 = textBox(Frame1, "Text2", QStringLiteral("myLoginName"), {120, 600, 2295, 285});
    Text3 = textBox(Frame1, "Text3", QStringLiteral("yourSecret"), {120, 1320, 2295, 285});
    Text3->setEchoMode(QLineEdit::Password);
    Text3->setStyleSheet(QStringLiteral("lineedit-password-character: 42"));  // '*'
    Command6 = button(Frame1, "Command6", QStringLiteral("Login"), {840, 2280, 1095, 255});
    Label8 = label(Frame1, "Label8", QStringLiteral("Not Logged In"), {360, 1920, 1935, 255}, Qt::AlignHCenter);
    Label8->setFont(sansSerif(8.25, true));
}

void Form1::arrangeTabOrder() {
    // The controls that take focus, in the designed tab order (labels and the frame never do).
    QWidget* const order[] = {List1, Command1, Text1, Text2,    Text3,    Command2, Command3, Command4, Command5,
                              Text4, Text5,    Text6, Command6, Command7, Option1,  Option2,  Text7};
    for (size_t i = 1; i < std::size(order); ++i) QWidget::setTabOrder(order[i - 1], order[i]);
    // The window opens with the first of them focused.
    List1->setFocus();
}

void Form1::connectEvents() {
    connect(Command1, &QPushButton::clicked, this, [this] { Command1_Click(); });
    connect(Command2, &QPushButton::clicked, this, [this] { Command2_Click(); });
    connect(Command3, &QPushButton::clicked, this, [this] { Command3_Click(); });
    connect(Command4, &QPushButton::clicked, this, [this] { Command4_Click(); });
    connect(Command5, &QPushButton::clicked, this, [this] { Command5_Click(); });
    connect(Command6, &QPushButton::clicked, this, [this] { Command6_Click(); });
    connect(Command7, &QPushButton::clicked, this, [this] { Command7_Click(); });
    // Only a user's click: clearing, refilling or removing entries changes the current item
    // without any click, and must not post or fetch anything.
    connect(List1, &QListWidget::itemClicked, this, [this](QListWidgetItem*) { List1_Click(); });
}
