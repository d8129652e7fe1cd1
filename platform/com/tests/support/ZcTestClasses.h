#pragma once
// The classes of the test server: a widget with a dual interface, events and error
// information, and a gadget that outer objects may aggregate. Built into the test server
// library and into the tests that use the classes directly.
#include "ZcComObject.h"
#include "ZcConnectionPoint.h"
#include "ZcDispatchTable.h"

inline constexpr IID IID_ITestWidget{0x5A1C0001, 0x7E21, 0x4B0A, {0x9D, 0x11, 0x3C, 0x52, 0x00, 0x00, 0x00, 0x01}};
inline constexpr IID DIID_ITestWidgetEvents{0x5A1C0002, 0x7E21, 0x4B0A,
                                            {0x9D, 0x11, 0x3C, 0x52, 0x00, 0x00, 0x00, 0x02}};
inline constexpr IID IID_ITestGadget{0x5A1C0003, 0x7E21, 0x4B0A, {0x9D, 0x11, 0x3C, 0x52, 0x00, 0x00, 0x00, 0x03}};
inline constexpr CLSID CLSID_TestWidget{0x5A1C0011, 0x7E21, 0x4B0A, {0x9D, 0x11, 0x3C, 0x52, 0x00, 0x00, 0x00, 0x11}};
inline constexpr CLSID CLSID_TestGadget{0x5A1C0012, 0x7E21, 0x4B0A, {0x9D, 0x11, 0x3C, 0x52, 0x00, 0x00, 0x00, 0x12}};
#define ZC_TEST_WIDGET_ID "{5A1C0011-7E21-4B0A-9D11-3C5200000011}"
#define ZC_TEST_GADGET_ID "{5A1C0012-7E21-4B0A-9D11-3C5200000012}"
#define ZC_TEST_LIBRARY_ID "{5A1C0021-7E21-4B0A-9D11-3C5200000021}"

class ITestWidget : public IDispatch {
public:
    virtual HRESULT get_Name(BSTR* value) = 0;
    virtual HRESULT put_Name(BSTR value) = 0;
    virtual HRESULT get_Count(int32_t* value) = 0;
    // A negative count is refused with E_INVALIDARG and no error information.
    virtual HRESULT put_Count(int32_t value) = 0;
    virtual HRESULT makeChild(IUnknown** child) = 0;
    virtual HRESULT add(int32_t a, int32_t b, int32_t* sum) = 0;
    // Fails with error information whose description is why.
    virtual HRESULT fail(BSTR why) = 0;
};

// Events: countChanged(long count), DISPID 1, fired by put_Count to every sink.
inline constexpr DISPID kTestCountChanged = 1;

class ITestGadget : public IUnknown {
public:
    virtual HRESULT getValue(int32_t* value) = 0;
};

using TestWidgetMembers = ZcMembers<ITestWidget>;
inline constexpr ZcDispatchMember kTestWidgetMembers[] = {
    TestWidgetMembers::get<&ITestWidget::get_Name, VT_BSTR>("Name", 1),
    TestWidgetMembers::put<&ITestWidget::put_Name, VT_BSTR>("Name", 1),
    TestWidgetMembers::get<&ITestWidget::get_Count, VT_I4>("Count", 2),
    TestWidgetMembers::put<&ITestWidget::put_Count, VT_I4>("Count", 2),
    TestWidgetMembers::method<&ITestWidget::makeChild>("makeChild", 3, {VT_BYREF | VT_UNKNOWN}),
    TestWidgetMembers::returning<&ITestWidget::add, VT_I4>("add", 4, {VT_I4, VT_I4}),
    TestWidgetMembers::method<&ITestWidget::fail>("fail", 5, {VT_BSTR}),
};

class TestWidget : public ZcDispatchImpl<ITestWidget, kTestWidgetMembers>,
                   public IConnectionPointContainer,
                   public ISupportErrorInfo {
public:
    explicit TestWidget(ZcModule& module);
    ~TestWidget();
    void* queryOwn(REFIID iid);

    HRESULT get_Name(BSTR* value) override;
    HRESULT put_Name(BSTR value) override;
    HRESULT get_Count(int32_t* value) override;
    HRESULT put_Count(int32_t value) override;
    HRESULT makeChild(IUnknown** child) override;
    HRESULT add(int32_t a, int32_t b, int32_t* sum) override;
    HRESULT fail(BSTR why) override;

    HRESULT EnumConnectionPoints(IEnumConnectionPoints** points) override;
    HRESULT FindConnectionPoint(REFIID iid, IConnectionPoint** point) override;
    HRESULT InterfaceSupportsErrorInfo(REFIID iid) override;

private:
    ZcModule& mModule;
    BSTR mName = nullptr;
    int32_t mCount = 0;
    ZcConnectionPoint mEvents;
};

class TestGadget : public ITestGadget {
public:
    static constexpr bool kAggregatable = true;
    void* queryOwn(REFIID iid);
    HRESULT getValue(int32_t* value) override;
};
