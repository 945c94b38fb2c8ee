// FormRig.h: a Form1 over a FakeQuillmark, shown on the offscreen platform, with one event list
// that holds both the component calls and the messages ("message: Submitted!") in order.
//
// FormRigTest gives each test private data, registry and XDG directories.
#pragma once

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "frontend/Form1.h"
#include "frontend/MessageSink.h"
#include "frontend/tests/FakeQuillmark.h"
#include "frontend/tests/QStringPrinter.h"
#include "testsupport/ScratchDir.h"

class RecordingSink : public MessageSink {
public:
    explicit RecordingSink(std::vector<std::string>& events) : m_events(events) {}
    void showMessage(const QString& text) override { m_events.push_back("message: " + text.toStdString()); }

private:
    std::vector<std::string>& m_events;
};

class FormRig {
public:
    FormRig() : sink(events), fake(new FakeQuillmark(events)), form(std::make_unique<Form1>(fake, sink)) {
        form->component().setFailureHandler([this](const QString& report) { failures << report; });
        form->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    }
    FormRig(const FormRig&) = delete;
    FormRig& operator=(const FormRig&) = delete;
    ~FormRig() {
        form.reset();
        // The window held exactly one reference and gave it back.
        EXPECT_EQ(fake->references(), 1u);
        fake->Release();
    }

    template <class Control>
    Control* get(const char* name) const {
        auto* control = form->findChild<Control*>(QLatin1String(name));
        EXPECT_NE(control, nullptr) << name;
        return control;
    }
    QLineEdit* box(const char* name) const { return get<QLineEdit>(name); }
    QLabel* label(const char* name) const { return get<QLabel>(name); }
    QListWidget* list() const { return get<QListWidget>("List1"); }

    // The current text of a text box or the caption of a label.
    QString textOf(const char* name) const {
        auto* control = form->findChild<QWidget*>(QLatin1String(name));
        if (auto* edit = qobject_cast<QLineEdit*>(control)) return edit->text();
        if (auto* caption = qobject_cast<QLabel*>(control)) return caption->text();
        ADD_FAILURE() << "no text box or label " << name;
        return QString();
    }

    QStringList listEntries() const {
        QStringList entries;
        for (int i = 0; i < list()->count(); ++i) entries << list()->item(i)->text();
        return entries;
    }
    void setList(const QStringList& entries) const {
        list()->clear();
        list()->addItems(entries);
    }

    void click(const char* button) const { get<QPushButton>(button)->click(); }
    // A user's mouse click on entry `row` of List1.
    void clickEntry(int row) const {
        QListWidget* entries = list();
        QRect place = entries->visualItemRect(entries->item(row));
        QTest::mouseClick(entries->viewport(), Qt::LeftButton, Qt::NoModifier, place.center());
    }

    std::vector<std::string> events;
    QStringList failures;
    RecordingSink sink;
    FakeQuillmark* fake;
    std::unique_ptr<Form1> form;
};

class FormRigTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(scratch.ok());
        ::setenv("QUILLMARK_DATA_DIR", scratch.file("fenwold").c_str(), 1);
        ::setenv("QUILLMARK_REGISTRY", scratch.file("registry").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", scratch.file("config").c_str(), 1);
        ::setenv("XDG_DATA_HOME", scratch.file("data").c_str(), 1);
    }

    ScratchDir scratch;
};
