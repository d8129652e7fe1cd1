/*
 * Pins down two contracts of the COM layer: the vtable position of interface methods and the
 * lifetime rules of bind contexts. The first test is a table with one row per method, in which a
 * slot computed from the member pointer meets a number written by hand. The second takes a single
 * bind context through registering, looking up, replacing and revoking objects. It reads the
 * reference counts of stack objects after the steps, so the counts show who still holds what.
 */
#include <gtest/gtest.h>

#include "ZcCom.h"
#include "ZcConnectionPoint.h"
#include "ZcPropertyPages.h"
#include "ZcSlot.h"
#include "ZcTestClasses.h"
#include "ZxDirectDraw.h"

// Clients compiled against an interface call it by slot: the n-th declared method, after
// those of the interfaces it derives from, is slot n.
TEST(ZcInterfaceTest, SlotsFollowTheDeclarationOrder) {
    // The computed slot and the expected one are kept apart on purpose of the check: the first
    // follows the headers when a declaration moves, the second does not, so a moved method shows
    // up as a mismatch.
    struct Case {
        const char* name;
        size_t slot;
        size_t expected;
    };
    // IUnknown takes slots 0 to 2, so the first own method of an interface derived directly from
    // it is slot 3. IPropertyPage shows the counting: SetPageSite is 3, Activate 4, and so on
    // through Apply at 11 and Help at 12 to TranslateAccelerator at 13. Rows for late methods
    // matter most, since a declaration inserted or dropped anywhere before them shifts their slot.
    const Case cases[] = {
        {"IUnknown::QueryInterface", zcSlotOf(&IUnknown::QueryInterface), 0},
        {"IUnknown::AddRef", zcSlotOf(&IUnknown::AddRef), 1},
        {"IUnknown::Release", zcSlotOf(&IUnknown::Release), 2},
        {"IClassFactory::CreateInstance", zcSlotOf(&IClassFactory::CreateInstance), 3},
        {"IClassFactory::LockServer", zcSlotOf(&IClassFactory::LockServer), 4},
        {"IDispatch::GetTypeInfoCount", zcSlotOf(&IDispatch::GetTypeInfoCount), 3},
        {"IDispatch::GetTypeInfo", zcSlotOf(&IDispatch::GetTypeInfo), 4},
        {"IDispatch::GetIDsOfNames", zcSlotOf(&IDispatch::GetIDsOfNames), 5},
        {"IDispatch::Invoke", zcSlotOf(&IDispatch::Invoke), 6},
        {"IErrorInfo::GetGUID", zcSlotOf(&IErrorInfo::GetGUID), 3},
        {"IErrorInfo::GetHelpContext", zcSlotOf(&IErrorInfo::GetHelpContext), 7},
        {"ICreateErrorInfo::SetGUID", zcSlotOf(&ICreateErrorInfo::SetGUID), 3},
        {"ICreateErrorInfo::SetHelpContext", zcSlotOf(&ICreateErrorInfo::SetHelpContext), 7},
        {"ISupportErrorInfo::InterfaceSupportsErrorInfo", zcSlotOf(&ISupportErrorInfo::InterfaceSupportsErrorInfo), 3},
        {"IConnectionPointContainer::EnumConnectionPoints",
         zcSlotOf(&IConnectionPointContainer::EnumConnectionPoints), 3},
        {"IConnectionPointContainer::FindConnectionPoint", zcSlotOf(&IConnectionPointContainer::FindConnectionPoint),
         4},
        {"IConnectionPoint::GetConnectionInterface", zcSlotOf(&IConnectionPoint::GetConnectionInterface), 3},
        {"IConnectionPoint::Advise", zcSlotOf(&IConnectionPoint::Advise), 5},
        {"IConnectionPoint::EnumConnections", zcSlotOf(&IConnectionPoint::EnumConnections), 7},
        // A dual interface's own methods follow the four of IDispatch.
        {"ITestWidget::get_Name", zcSlotOf(&ITestWidget::get_Name), 7},
        {"ITestWidget::fail", zcSlotOf(&ITestWidget::fail), 13},
        {"IDirectDraw::CreateClipper", zcSlotOf(&IDirectDraw::CreateClipper), 3},
        {"IDirectDraw::WaitForVerticalBlank", zcSlotOf(&IDirectDraw::WaitForVerticalBlank), 12},
        {"IOleInPlaceFrame::SetStatusText", zcSlotOf(&IOleInPlaceFrame::SetStatusText), 12},
        {"IOleInPlaceFrame::TranslateAccelerator", zcSlotOf(&IOleInPlaceFrame::TranslateAccelerator), 14},
        {"IOleInPlaceSite::GetWindowContext", zcSlotOf(&IOleInPlaceSite::GetWindowContext), 8},
        {"IOleInPlaceSite::OnPosRectChange", zcSlotOf(&IOleInPlaceSite::OnPosRectChange), 14},
        {"IOleInPlaceSiteEx::RequestUIActivate", zcSlotOf(&IOleInPlaceSiteEx::RequestUIActivate), 17},
        {"IOleInPlaceSiteWindowless::SetCapture", zcSlotOf(&IOleInPlaceSiteWindowless::SetCapture), 20},
        {"IOleInPlaceSiteWindowless::SetFocus", zcSlotOf(&IOleInPlaceSiteWindowless::SetFocus), 22},
        {"IOleInPlaceSiteWindowless::OnDefWindowMessage", zcSlotOf(&IOleInPlaceSiteWindowless::OnDefWindowMessage),
         29},
        {"IOleClientSite::GetMoniker", zcSlotOf(&IOleClientSite::GetMoniker), 4},
        {"IOleClientSite::RequestNewObjectLayout", zcSlotOf(&IOleClientSite::RequestNewObjectLayout), 8},
        {"IOleObject::DoVerb", zcSlotOf(&IOleObject::DoVerb), 11},
        {"IOleObject::SetColorScheme", zcSlotOf(&IOleObject::SetColorScheme), 23},
        {"IOleInPlaceObject::ReactivateAndUndo", zcSlotOf(&IOleInPlaceObject::ReactivateAndUndo), 8},
        {"IOleControl::GetControlInfo", zcSlotOf(&IOleControl::GetControlInfo), 3},
        {"IOleControl::FreezeEvents", zcSlotOf(&IOleControl::FreezeEvents), 6},
        {"IObjectSafety::SetInterfaceSafetyOptions", zcSlotOf(&IObjectSafety::SetInterfaceSafetyOptions), 4},
        {"IStream::Seek", zcSlotOf(&IStream::Seek), 5},
        {"IStream::Clone", zcSlotOf(&IStream::Clone), 13},
        {"IMoniker::BindToStorage", zcSlotOf(&IMoniker::BindToStorage), 9},
        {"IMoniker::GetDisplayName", zcSlotOf(&IMoniker::GetDisplayName), 20},
        {"IMoniker::IsSystemMoniker", zcSlotOf(&IMoniker::IsSystemMoniker), 22},
        {"IBindCtx::RegisterObjectParam", zcSlotOf(&IBindCtx::RegisterObjectParam), 9},
        {"IBindCtx::RevokeObjectParam", zcSlotOf(&IBindCtx::RevokeObjectParam), 12},
        {"IServiceProvider::QueryService", zcSlotOf(&IServiceProvider::QueryService), 3},
        {"IPersistStreamInit::InitNew", zcSlotOf(&IPersistStreamInit::InitNew), 8},
        {"IPersistPropertyBag::Load", zcSlotOf(&IPersistPropertyBag::Load), 5},
        {"IPropertyBag::Write", zcSlotOf(&IPropertyBag::Write), 4},
        {"ISpecifyPropertyPages::GetPages", zcSlotOf(&ISpecifyPropertyPages::GetPages), 3},
        {"IPropertyPageSite::OnStatusChange", zcSlotOf(&IPropertyPageSite::OnStatusChange), 3},
        {"IPropertyPage::Apply", zcSlotOf(&IPropertyPage::Apply), 11},
        {"IPropertyPage::TranslateAccelerator", zcSlotOf(&IPropertyPage::TranslateAccelerator), 13},
    };
    // A mismatch does not stop the loop, so one run names every row that has moved.
    for (const Case& c : cases) EXPECT_EQ(c.slot, c.expected) << c.name;
}

TEST(ZcInterfaceTest, BindContextsHoldWhatIsRegisteredInThem) {
    // These objects live on the stack and start with the one reference the test itself holds. A
    // count of 2 therefore means that the context holds the object, and 1 means that it has let
    // go.
    struct Counted : IUnknown {
        int refs = 1;
        // Refuses every interface and clears the result through the comma operator. The checks
        // below can pass only if the context gets by with the IUnknown pointer it was handed.
        HRESULT QueryInterface(REFIID, void** out) override { return *out = nullptr, E_NOINTERFACE; }
        ULONG AddRef() override { return ++refs; }
        // Nothing is deleted at zero, so the counts can still be read after the context is gone.
        ULONG Release() override { return --refs; }
    } callback, replacement, bound;
    IBindCtx* context = nullptr;
    ASSERT_EQ(CreateBindCtx(0, &context), S_OK);
    // The parameter is a non-const OLECHAR pointer, which a string literal cannot be passed to,
    // hence the local array.
    OLECHAR key[] = u"_holder_";
    ASSERT_EQ(context->RegisterObjectParam(key, &callback), S_OK);
    IUnknown* found = nullptr;
    ASSERT_EQ(context->GetObjectParam(key, &found), S_OK);
    EXPECT_EQ(found, &callback);
    // The lookup hands out a reference of its own. Counting from 1, registering makes 2, the
    // lookup 3 and this release 2. Without it the count checked after the replacement would be 2
    // instead of 1.
    found->Release();
    OLECHAR other[] = u"other";
    // The pointer still holds the earlier result here, so the null check after this call shows
    // that a failed lookup clears it.
    EXPECT_EQ(context->GetObjectParam(other, &found), E_FAIL);
    EXPECT_EQ(found, nullptr);

    // Registering under a key in use swaps the object: the old one falls from 2 to 1 while the new
    // one is taken up.
    ASSERT_EQ(context->RegisterObjectParam(key, &replacement), S_OK);
    EXPECT_EQ(callback.refs, 1) << "a key holds one object";
    EXPECT_EQ(context->RevokeObjectParam(key), S_OK);
    // Revoking a key that is no longer there gives S_FALSE, which SUCCEEDED accepts, so a caller
    // who cares must compare the exact code.
    EXPECT_EQ(context->RevokeObjectParam(key), S_FALSE);
    EXPECT_EQ(replacement.refs, 1);

    // One object goes in under a key and one as a bound object, and both are left there, so the
    // final release has both kinds of registration to clean up.
    context->RegisterObjectParam(key, &callback);
    context->RegisterObjectBound(&bound);
    // The first member carries the size of the structure and has to be filled in before the call,
    // for reading the options as well as for setting them.
    BIND_OPTS options{sizeof(BIND_OPTS), 0, 0, 0};
    options.dwTickCountDeadline = 500;
    EXPECT_EQ(context->SetBindOptions(&options), S_OK);
    // The deadline starts at 0 here, so the 500 read back can come only from the context.
    BIND_OPTS back{sizeof(BIND_OPTS), 0, 0, 0};
    EXPECT_EQ(context->GetBindOptions(&back), S_OK);
    EXPECT_EQ(back.dwTickCountDeadline, 500u);
    EXPECT_EQ(callback.refs, 2);
    EXPECT_EQ(bound.refs, 2);
    context->Release();
    EXPECT_EQ(callback.refs, 1) << "the last release lets go of everything";
    EXPECT_EQ(bound.refs, 1);
}
