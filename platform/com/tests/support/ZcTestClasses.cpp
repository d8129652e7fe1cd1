/*
 * Implements the widget and the gadget that the COM tests create and call. Each class answers
 * interface queries through queryOwn, which picks the base pointer to hand out and takes no
 * reference itself. The widget keeps its own copy of its name, announces count changes through its
 * connection point, and can fail on request with error information attached.
 */
#include "ZcTestClasses.h"

#include "ZcCom.h"

TestWidget::TestWidget(ZcModule& module)
    : mModule(module),
      mEvents(*static_cast<ITestWidget*>(this), *static_cast<IConnectionPointContainer*>(this),
              DIID_ITestWidgetEvents) {}

TestWidget::~TestWidget() { SysFreeString(mName); }

// IUnknown can be reached through several bases. Answering with the ITestWidget one each time
// keeps the object's identity stable, since COM compares IUnknown pointers to tell objects apart.
void* TestWidget::queryOwn(REFIID iid) {
    if (iid == IID_IUnknown || iid == IID_IDispatch || iid == IID_ITestWidget) return static_cast<ITestWidget*>(this);
    if (iid == IID_IConnectionPointContainer) return static_cast<IConnectionPointContainer*>(this);
    if (iid == IID_ISupportErrorInfo) return static_cast<ISupportErrorInfo*>(this);
    return nullptr;
}

// The caller receives a copy and must free it. A name that was never set, or was set to null,
// comes back as null with S_OK.
HRESULT TestWidget::get_Name(BSTR* value) {
    if (!value) return E_POINTER;
    *value = mName ? SysAllocStringLen(mName, SysStringLen(mName)) : nullptr;
    return S_OK;
}

HRESULT TestWidget::put_Name(BSTR value) {
    SysFreeString(mName);
    // Copied by length, so embedded zeros survive and the caller keeps ownership of value.
    mName = value ? SysAllocStringLen(value, SysStringLen(value)) : nullptr;
    return S_OK;
}

HRESULT TestWidget::get_Count(int32_t* value) {
    if (!value) return E_POINTER;
    *value = mCount;
    return S_OK;
}

HRESULT TestWidget::put_Count(int32_t value) {
    // Checked first, so a refused value neither changes the count nor fires an event.
    if (value < 0) return E_INVALIDARG;
    mCount = value;
    VARIANT argument;
    VariantInit(&argument);
    argument.vt = VT_I4;
    argument.lVal = value;
    DISPPARAMS params{&argument, nullptr, 1, 0};
    // Fired after mCount is stored, so a sink that reads the count back sees the new value. The
    // single argument is an integer and needs no clearing.
    mEvents.invokeEach(kTestCountChanged, &params);
    return S_OK;
}

HRESULT TestWidget::makeChild(IUnknown** child) {
    if (!child) return E_POINTER;
    *child = ZcComObject<TestGadget>::create(mModule);
    return *child ? S_OK : E_OUTOFMEMORY;
}

HRESULT TestWidget::add(int32_t a, int32_t b, int32_t* sum) {
    if (!sum) return E_POINTER;
    *sum = a + b;
    return S_OK;
}

// Returns E_FAIL on every path, even when no error object could be created.
HRESULT TestWidget::fail(BSTR why) {
    ICreateErrorInfo* create = nullptr;
    if (FAILED(CreateErrorInfo(&create))) return E_FAIL;
    // A writable array, because SetSource takes a pointer to non-const text.
    OLECHAR source[] = u"TestWidget";
    create->SetSource(source);
    create->SetDescription(why);
    void* info = nullptr;
    if (SUCCEEDED(create->QueryInterface(IID_IErrorInfo, &info))) {
        SetErrorInfo(0, static_cast<IErrorInfo*>(info));
        // SetErrorInfo holds its own reference, so both references taken here are released.
        static_cast<IErrorInfo*>(info)->Release();
    }
    create->Release();
    return E_FAIL;
}

HRESULT TestWidget::EnumConnectionPoints(IEnumConnectionPoints** points) {
    if (points) *points = nullptr;
    return E_NOTIMPL;
}

HRESULT TestWidget::FindConnectionPoint(REFIID iid, IConnectionPoint** point) {
    return ZcConnectionPoint::find({&mEvents}, iid, point);
}

HRESULT TestWidget::InterfaceSupportsErrorInfo(REFIID iid) { return iid == IID_ITestWidget ? S_OK : S_FALSE; }

void* TestGadget::queryOwn(REFIID iid) {
    if (iid == IID_IUnknown || iid == IID_ITestGadget) return static_cast<ITestGadget*>(this);
    return nullptr;
}

HRESULT TestGadget::getValue(int32_t* value) {
    if (!value) return E_POINTER;
    *value = 42;
    return S_OK;
}
