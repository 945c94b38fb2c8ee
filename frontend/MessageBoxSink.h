// MessageBoxSink.h: the program's messages, each a modal box with an OK button only, no icon
// and the title "Project1".
#pragma once

#include "frontend/MessageSink.h"

class QWidget;

class MessageBoxSink : public MessageSink {
public:
    // `parent` is the window the boxes are modal to; it may be null.
    explicit MessageBoxSink(QWidget* parent = nullptr) : m_parent(parent) {}
    void setParent(QWidget* parent) { m_parent = parent; }

    void showMessage(const QString& text) override;

private:
    QWidget* m_parent;
};
