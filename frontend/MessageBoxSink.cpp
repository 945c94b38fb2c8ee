// MessageBoxSink.cpp: the message box.
#include "frontend/MessageBoxSink.h"

#include <QMessageBox>

void MessageBoxSink::showMessage(const QString& text) {
    QMessageBox box(m_parent);
    box.setWindowTitle(QStringLiteral("Project1"));
    box.setIcon(QMessageBox::NoIcon);
    // Messages are plain text: a URL or a file name with '<' in it must not turn into markup.
    box.setTextFormat(Qt::PlainText);
    box.setText(text);
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
}
