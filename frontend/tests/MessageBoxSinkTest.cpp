// MessageBoxSinkTest.cpp: the program's message box, looked at while it is open, then closed
// with its one button.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <QWidget>

#include "frontend/MessageBoxSink.h"
#include "frontend/tests/QStringPrinter.h"

TEST(MessageBoxSinkTest, ModalBoxWithOkOnlyNoIconAndTheProgramsTitle) {
    QWidget window;
    window.show();
    MessageBoxSink sink(&window);
    const QString text = QStringLiteral("Failed to load URLs! <b>not bold</b>\r\nsecond line");
    bool seen = false;
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr) {
            // Close whatever opened instead, so that a failure cannot hang the run.
            ADD_FAILURE() << "no modal message box";
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                if (auto* other = qobject_cast<QMessageBox*>(widget)) other->done(0);
            }
            return;
        }
        seen = true;
        EXPECT_EQ(box->windowTitle(), QStringLiteral("Project1"));
        EXPECT_EQ(box->text(), text);
        EXPECT_EQ(box->textFormat(), Qt::PlainText);
        EXPECT_EQ(box->icon(), QMessageBox::NoIcon);
        EXPECT_EQ(box->standardButtons(), QMessageBox::Ok);
        EXPECT_EQ(box->buttons().size(), 1);
        EXPECT_EQ(box->parentWidget(), &window);
        box->button(QMessageBox::Ok)->click();
    });
    sink.showMessage(text);  // returns once OK is clicked
    EXPECT_TRUE(seen);
}
