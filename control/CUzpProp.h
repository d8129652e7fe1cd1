#pragma once
// The control's property page: the SRC of the bound controls in an edit, with a Browse
// button that picks a world file. Containers show it among a control's pages; the control
// opens it itself in a property frame.
#include <string>
#include <vector>

#include "ZcPropertyPages.h"
#include "ZsDialogTemplate.h"
#include "ZsDialogTypes.h"

class CUzpProp : public IPropertyPage {
public:
    static constexpr int kDialogId = 106;
    static constexpr int kFileLabel = 201;
    static constexpr int kSourceEdit = 202;
    static constexpr int kBrowseButton = 203;
    static constexpr const char* kTitle = "&Properties";                   // string 102
    static constexpr const char* kDescription = "Halvorn Player Properties ";  // string 104

    // Dialog 106, in dialog units.
    static ZsDialogTemplate dialogTemplate();
    // The page's dialog under the control library's module (library attach and detach).
    static void registerDialog(HINSTANCE module);
    static void unregisterDialog();

    CUzpProp() = default;
    virtual ~CUzpProp();
    void* queryOwn(REFIID iid);

    HRESULT SetPageSite(IPropertyPageSite* site) override;
    HRESULT Activate(HWND parent, const RECT* rect, BOOL modal) override;
    HRESULT Deactivate() override;
    HRESULT GetPageInfo(PROPPAGEINFO* info) override;
    HRESULT SetObjects(ULONG count, IUnknown** objects) override;
    HRESULT Show(UINT command) override;
    HRESULT Move(const RECT* rect) override;
    HRESULT IsPageDirty() override;
    HRESULT Apply() override;
    HRESULT Help(LPCOLESTR) override { return E_NOTIMPL; }
    HRESULT TranslateAccelerator(MSG*) override { return E_NOTIMPL; }

private:
    static INT_PTR dialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
    void initialise();
    void sourceChanged();
    void browse();
    std::string editText() const;
    void releaseObjects();

    IPropertyPageSite* mSite = nullptr;
    std::vector<IUnknown*> mObjects;
    HWND mDialog = nullptr;
    bool mDirty = false;
};
