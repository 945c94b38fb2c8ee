// main.cpp: the Markwright program. It creates the bookmarking component by its ProgID from the
// per-user registry, then runs the window over it.
//
// Without the component there is nothing the window could do, so a failed creation is reported
// on stderr (the result code and its reason) and the program ends before showing anything. A
// member that fails at the COM level later ends the program too, after saying so.
#include <QApplication>
#include <cstdio>
#include <cstdlib>

#include "control/IQuillmarkSubmit.h"
#include "frontend/Form1.h"
#include "frontend/MessageBoxSink.h"
#include "frontend/ProgramIdentity.h"
#include "platform/com/ComActivation.h"
#include "platform/com/HResultText.h"

namespace {

IQuillmarkSubmit* createComponent() {
    void* object = nullptr;
    HRESULT hr =
        platform::createInstanceByProgId(kQuillmarkSubmitVersionIndependentProgId, IID_IQuillmarkSubmit, &object);
    if (SUCCEEDED(hr) && object != nullptr) return static_cast<IQuillmarkSubmit*>(object);
    if (SUCCEEDED(hr)) hr = E_POINTER;
    const char* reason = platform::hresultText(hr);
    std::fprintf(stderr, "markwright: cannot create %s: HRESULT 0x%08X (%s)\n",
                 kQuillmarkSubmitVersionIndependentProgId, static_cast<unsigned>(hr),
                 reason != nullptr ? reason : "unknown failure");
    return nullptr;
}

int runWindow(IQuillmarkSubmit* quill) {
    MessageBoxSink messages;
    Form1 form(quill, messages);
    messages.setParent(&form);
    form.component().setFailureHandler([&messages](const QString& report) {
        messages.showMessage(report);
        // The window's state no longer matches the component's; nothing sensible can follow.
        std::fflush(stderr);
        std::_Exit(EXIT_FAILURE);
    });
    form.Form_Load();
    form.show();
    return QApplication::exec();
}

}  // namespace

int main(int argc, char** argv) {
    IQuillmarkSubmit* quill = createComponent();
    if (quill == nullptr) return EXIT_FAILURE;
    int status;
    {
        QApplication application(argc, argv);
        ProgramIdentity::apply();
        status = runWindow(quill);
        quill->Release();
    }
    CoFreeUnusedLibraries();
    return status;
}
