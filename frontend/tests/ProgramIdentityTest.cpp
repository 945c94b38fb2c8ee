// ProgramIdentityTest.cpp: the name and version the program gives itself, read back from the
// application; the window's caption stays its own.
#include <QCoreApplication>

#include "frontend/ProgramIdentity.h"
#include "frontend/tests/FormRig.h"

namespace {

// Puts the test program's own name and version back, whatever a test does.
class IdentityGuard {
public:
    IdentityGuard() : m_name(QCoreApplication::applicationName()), m_version(QCoreApplication::applicationVersion()) {}
    IdentityGuard(const IdentityGuard&) = delete;
    IdentityGuard& operator=(const IdentityGuard&) = delete;
    ~IdentityGuard() {
        QCoreApplication::setApplicationName(m_name);
        QCoreApplication::setApplicationVersion(m_version);
    }

private:
    QString m_name;
    QString m_version;
};

}  // namespace

class ProgramIdentityTest : public FormRigTest {};

TEST_F(ProgramIdentityTest, NameAndVersionReadBackWhileTheCaptionStaysTheWindowsOwn) {
    IdentityGuard guard;
    ProgramIdentity::apply();
    EXPECT_EQ(QCoreApplication::applicationName(), QStringLiteral("Markwright"));
    EXPECT_EQ(QCoreApplication::applicationVersion(), QStringLiteral("1.00"));

    FormRig rig;
    EXPECT_EQ(rig.form->windowTitle(), QStringLiteral("!Markwright! by Fenwold"));
}
