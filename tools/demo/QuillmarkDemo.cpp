// QuillmarkDemo.cpp: the main road of the bookmarking component without a window.
//
//   quillmark-demo LOGIN PASSWORD PAGE_URL
//
// It creates the component the way the window does, by ProgID from the per-user registry, makes it
// ready, logs in, fetches the page's information, prints it and posts it as a bookmark. The
// service is the one QUILLMARK_SERVICE_URL names. Exit code 0 when every step worked.
#include <cstdio>
#include <string>

#include "control/IQuillmarkSubmit.h"
#include "core/XString.h"
#include "platform/com/ComActivation.h"
#include "platform/com/HResultText.h"

namespace {

// A BSTR owned here, freed when it goes.
class OwnedBstr {
public:
    explicit OwnedBstr(const char* utf8) {
        XString text;
        text.setUtf8(utf8);
        m_value = SysAllocString(text.getUtf16());
    }
    OwnedBstr() = default;
    OwnedBstr(const OwnedBstr&) = delete;
    OwnedBstr& operator=(const OwnedBstr&) = delete;
    ~OwnedBstr() { SysFreeString(m_value); }

    BSTR get() const { return m_value; }
    BSTR* out() {
        SysFreeString(m_value);
        m_value = nullptr;
        return &m_value;
    }
    std::string utf8() const {
        XString text;
        text.setUtf16Units(m_value, SysStringLen(m_value));
        return text.getUtf8();
    }

private:
    BSTR m_value = nullptr;
};

bool step(const char* what, LONG result) {
    std::printf("%-28s %s\n", what, result ? "ok" : "FAILED");
    return result != 0;
}

int run(IQuillmarkSubmit& quill, const char* login, const char* password, const char* url) {
    LONG result = 0;
    quill.Authorize(&result);
    if (!step("Authorize", result)) return 1;
    OwnedBstr name(login), secret(password), page(url);
    LONG needsPromotion = 0;
    quill.NeedsInitialSubmit(name.get(), &needsPromotion);
    std::printf("%-28s %s\n", "first login of this name", needsPromotion ? "yes (the promotional bookmark goes too)" : "no");
    quill.Login(name.get(), secret.get(), &result);
    if (!step("Login", result)) return 1;
    quill.FetchPageInfo(page.get(), &result);
    if (!step("FetchPageInfo", result)) return 1;
    OwnedBstr title, extended, tags;
    quill.get_LastTitle(title.out());
    quill.get_LastExtended(extended.out());
    quill.get_LastTags(tags.out());
    std::printf("  title:       %s\n  description: %s\n  tags:        %s\n", title.utf8().c_str(),
                extended.utf8().c_str(), tags.utf8().c_str());
    LONG links = 0;
    quill.get_NumLinks(&links);
    std::printf("  same-site links found: %d\n", static_cast<int>(links));
    quill.SubmitExplicit(page.get(), title.get(), extended.get(), tags.get(), &result);
    return step("SubmitExplicit", result) ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: quillmark-demo LOGIN PASSWORD PAGE_URL\n");
        return 2;
    }
    IQuillmarkSubmit* quill = nullptr;
    HRESULT created = platform::createInstanceByProgId(kQuillmarkSubmitVersionIndependentProgId, IID_IQuillmarkSubmit,
                                                       reinterpret_cast<void**>(&quill));
    if (FAILED(created) || quill == nullptr) {
        std::fprintf(stderr, "quillmark-demo: cannot create %s: 0x%08X %s\n", kQuillmarkSubmitVersionIndependentProgId,
                     static_cast<unsigned>(created), platform::hresultText(created));
        return 1;
    }
    int status = run(*quill, argv[1], argv[2], argv[3]);
    quill->Release();
    return status;
}
