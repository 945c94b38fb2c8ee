// QuillmarkXModule.cpp: the four exports of libquillmarkx.so, the in-process server of the one
// class QuillmarkSubmit.
//
// Registration writes, in the per-user registry (HKEY_CLASSES_ROOT):
//
//   QuillmarkX.QuillmarkSubmit.1   "QuillmarkSubmit Class"; CLSID; empty Insertable
//   QuillmarkX.QuillmarkSubmit     "QuillmarkSubmit Class"; CLSID; CurVer
//   CLSID\{class}                  replaced whole: "QuillmarkSubmit Class"; ProgID;
//                                  VersionIndependentProgID; empty Programmable, Control and
//                                  Insertable; InprocServer32 = the module's path with
//                                  ThreadingModel "Apartment"; ToolboxBitmap32 = path + ", 101";
//                                  MiscStatus "0" with 1 = "132497"; TypeLib; Version "1.0"
//   TypeLib\{library}              "QUILLMARKXLib", the library's name; 1.0 = "Quillmark ActiveX",
//                                  its help string; 1.0\FLAGS "0"; 1.0\0\linux = the module's path;
//                                  1.0\HELPDIR = the module's directory
//
// There is no type library file: the module itself stands for it under 0\linux. Unregistration
// removes all of that but the CLSID key, which every class shares.
#include <filesystem>
#include <string>

#include "control/IQuillmarkSubmit.h"
#include "control/com/QuillmarkSubmitObject.h"
#include "platform/com/ClassFactory.h"
#include "platform/com/ComModule.h"
#include "platform/com/InprocServer.h"
#include "platform/com/ServerRegistration.h"

namespace {

constexpr platform::ClassRegistration kRegistration{CLSID_QuillmarkSubmit, "QuillmarkSubmit Class",
                                                    kQuillmarkSubmitProgId,
                                                    kQuillmarkSubmitVersionIndependentProgId, "Apartment"};

constexpr const char* kLibraryName = "QUILLMARKXLib";
constexpr const char* kLibraryHelp = "Quillmark ActiveX";
constexpr const char* kVersion = "1.0";

std::string typeLibKey() { return "TypeLib\\" + platform::formatGuid(LIBID_QUILLMARKXLib); }

bool writeControlKeys(platform::Registry& registry, const std::string& modulePath) {
    const std::string clsid = "CLSID\\" + platform::formatGuid(CLSID_QuillmarkSubmit);
    return registry.createKey(std::string(kQuillmarkSubmitProgId) + "\\Insertable") &&
           registry.createKey(clsid + "\\Programmable") && registry.createKey(clsid + "\\Control") &&
           registry.createKey(clsid + "\\Insertable") &&
           registry.setValue(clsid + "\\ToolboxBitmap32", "", modulePath + ", 101") &&
           registry.setValue(clsid + "\\MiscStatus", "", "0") &&
           registry.setValue(clsid + "\\MiscStatus\\1", "", std::to_string(QuillmarkSubmitObject::kMiscStatus)) &&
           registry.setValue(clsid + "\\TypeLib", "", platform::formatGuid(LIBID_QUILLMARKXLib)) &&
           registry.setValue(clsid + "\\Version", "", kVersion);
}

bool writeTypeLibKeys(platform::Registry& registry, const std::string& modulePath) {
    const std::string library = typeLibKey();
    const std::string version = library + "\\" + kVersion;
    registry.deleteTree(library);
    return registry.setValue(library, "", kLibraryName) && registry.setValue(version, "", kLibraryHelp) &&
           registry.setValue(version + "\\FLAGS", "", "0") &&
           registry.setValue(version + "\\0\\linux", "", modulePath) &&
           registry.setValue(version + "\\HELPDIR", "", std::filesystem::path(modulePath).parent_path().string());
}

}  // namespace

HRESULT DllGetClassObject(REFCLSID clsid, REFIID iid, void** object) {
    return platform::ClassFactory<QuillmarkSubmitObject>::getClassObject(clsid, CLSID_QuillmarkSubmit, iid, object);
}

HRESULT DllCanUnloadNow() { return platform::ComModule::instance().canUnloadNow(); }

HRESULT DllRegisterServer() {
    return platform::registerServer(kRegistration, reinterpret_cast<const void*>(&DllRegisterServer),
                                    [](platform::Registry& registry, const std::string& modulePath) {
                                        return writeControlKeys(registry, modulePath) &&
                                               writeTypeLibKeys(registry, modulePath);
                                    });
}

HRESULT DllUnregisterServer() {
    return platform::unregisterServer(kRegistration, [](platform::Registry& registry) {
        registry.deleteTree(typeLibKey());
        return true;
    });
}
