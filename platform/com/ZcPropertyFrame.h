#pragma once
// The property frame behind OleCreatePropertyFrame: it makes each page, gives it a site
// and the objects, hosts it in a page of a modal property sheet, turns the page's dirty
// status into the sheet's Apply button and the sheet's OK and Apply into the page's Apply.
#include <string>
#include <vector>

#include "ZcPropertyPages.h"
#include "ZsDialogTypes.h"

class ZcPropertyFrame {
public:
    ZcPropertyFrame(HWND owner, std::string caption, LCID locale);
    ~ZcPropertyFrame();
    ZcPropertyFrame(const ZcPropertyFrame&) = delete;
    ZcPropertyFrame& operator=(const ZcPropertyFrame&) = delete;

    // Makes the page of clsid and binds it; a page that cannot be made or bound is left out.
    HRESULT addPage(const CLSID& clsid, ULONG objectCount, IUnknown** objects);
    int pageCount() const { return static_cast<int>(mPages.size()); }
    // Shows the sheet until OK or Cancel.
    HRESULT run();

private:
    class Site;
    struct Page {
        IPropertyPage* page = nullptr;
        Site* site = nullptr;
        std::string title;
        SIZE size{0, 0};
        int templateId = 0;
        bool active = false;
    };

    static INT_PTR pageProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    static void release(Page& page);

    HWND mOwner;
    std::string mCaption;
    LCID mLocale;
    std::vector<Page*> mPages;
};
