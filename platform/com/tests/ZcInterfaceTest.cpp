#include <gtest/gtest.h>

#include "ZcConnectionPoint.h"
#include "ZcSlot.h"
#include "ZcTestClasses.h"
#include "ZxDirectDraw.h"

// Clients compiled against an interface call it by slot: the n-th declared method, after
// those of the interfaces it derives from, is slot n.
TEST(ZcInterfaceTest, SlotsFollowTheDeclarationOrder) {
    struct Case {
        const char* name;
        size_t slot;
        size_t expected;
    };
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
    };
    for (const Case& c : cases) EXPECT_EQ(c.slot, c.expected) << c.name;
}
