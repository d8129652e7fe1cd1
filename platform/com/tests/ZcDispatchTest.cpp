/*
 * Drives a test widget through IDispatch and checks name lookup, argument coercion, refused calls,
 * returned objects, error information and events. Call packs the arguments, the fixture's invoke
 * passes them to the widget, and Sink stands at the receiving end of events. The fixture makes one
 * widget per test, and its module's lock count shows at the end whether each object was released.
 * The error information test stands apart from the fixture, since it needs only the per-thread
 * slot.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "ZcCom.h"
#include "ZcTestClasses.h"
#include "ZcText.h"

namespace {

// Builds the DISPPARAMS of a call from its arguments in reading order; rgvarg holds them
// last first, as callers pass them.
class Call {
public:
    // Each argument goes in at the front, so i4(40).text("2") leaves "2" in rgvarg[0] and 40 in
    // rgvarg[1].
    Call& i4(int32_t value) {
        VARIANT v;
        VariantInit(&v);
        v.vt = VT_I4;
        v.lVal = value;
        mArguments.insert(mArguments.begin(), v);
        return *this;
    }
    Call& text(const char* value) {
        VARIANT v;
        VariantInit(&v);
        v.vt = VT_BSTR;
        // The string belongs to this Call from here on and is freed by its destructor.
        v.bstrVal = ZcText::allocate(value);
        mArguments.insert(mArguments.begin(), v);
        return *this;
    }
    Call& unknownOut(IUnknown** out) {
        VARIANT v;
        VariantInit(&v);
        // Being by reference, this entry is not released by the destructor; an object stored
        // through out is the test's to release.
        v.vt = VT_BYREF | VT_UNKNOWN;
        v.ppunkVal = out;
        mArguments.insert(mArguments.begin(), v);
        return *this;
    }
    // Takes over whatever v owns, because the destructor clears it with the rest.
    Call& raw(VARIANT v) {
        mArguments.insert(mArguments.begin(), v);
        return *this;
    }
    // Marks the value of a property put. Named arguments come first in rgvarg, so the name applies
    // to the argument added last.
    Call& asPut() {
        mNamed = DISPID_PROPERTYPUT;
        mHasNamed = true;
        return *this;
    }
    DISPPARAMS* params() {
        // The result points into this Call, so it is good only until another argument is added or
        // the Call ends.
        mParams = {mArguments.data(), mHasNamed ? &mNamed : nullptr, static_cast<UINT>(mArguments.size()),
                   mHasNamed ? 1u : 0u};
        return &mParams;
    }
    ~Call() {
        for (VARIANT& v : mArguments) VariantClear(&v);
    }

private:
    std::vector<VARIANT> mArguments;
    DISPID mNamed = 0;
    bool mHasNamed = false;
    DISPPARAMS mParams{};
};

// Lives on the test's stack: Release only counts and never deletes. The count starts at 1 for the
// test itself, so a refs of 1 means that nobody else holds the sink. Passing false makes it refuse
// the event interface, as an unsuitable listener would.
class Sink final : public IDispatch {
public:
    explicit Sink(bool answersEvents = true) : mAnswersEvents(answersEvents) {}
    HRESULT QueryInterface(REFIID iid, void** out) override {
        if (iid == IID_IUnknown || iid == IID_IDispatch || (mAnswersEvents && iid == DIID_ITestWidgetEvents)) {
            *out = static_cast<IDispatch*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++refs; }
    ULONG Release() override { return --refs; }
    HRESULT GetTypeInfoCount(UINT* count) override { return *count = 0, S_OK; }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*, UINT*) override {
        // Events of another shape are ignored, so a missing entry in counts also reveals a wrong
        // id, argument count or type.
        if (id == kTestCountChanged && params && params->cArgs == 1 && params->rgvarg[0].vt == VT_I4)
            counts.push_back(params->rgvarg[0].lVal);
        return S_OK;
    }
    int refs = 1;
    std::vector<int32_t> counts;

private:
    bool mAnswersEvents;
};

class ZcDispatchTest : public ::testing::Test {
protected:
    // The one reference from create is given back in TearDown, so a test that releases the widget
    // itself must put a new one in its place.
    void SetUp() override { widget = ZcComObject<TestWidget>::create(module); }
    void TearDown() override {
        widget->Release();
        // A reference leaked anywhere in the test keeps its object alive and shows up here as a
        // count above 0.
        EXPECT_EQ(module.lockCount(), 0) << "every object made was released";
    }
    HRESULT invoke(DISPID id, WORD flags, Call& call, VARIANT* result = nullptr, EXCEPINFO* exception = nullptr,
                   UINT* argumentError = nullptr) {
        return widget->Invoke(id, IID_NULL, 0, flags, call.params(), result, exception, argumentError);
    }
    DISPID idOf(const char16_t* name) {
        LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
        // A start value that is no member's id, so a lookup that wrote nothing would not pass for
        // DISPID_UNKNOWN.
        DISPID id = 12345;
        widget->GetIDsOfNames(IID_NULL, names, 1, 0, &id);
        return id;
    }

    ZcModule module;
    ITestWidget* widget = nullptr;
};

}  // namespace

TEST_F(ZcDispatchTest, NamesMatchWithoutCase) {
    EXPECT_EQ(idOf(u"name"), 1);
    EXPECT_EQ(idOf(u"NAME"), 1);
    EXPECT_EQ(idOf(u"cOuNt"), 2);
    EXPECT_EQ(idOf(u"MakeChild"), 3);
    // One letter more and one letter less than "name": the whole name has to match, not a prefix.
    EXPECT_EQ(idOf(u"names"), DISPID_UNKNOWN);
    EXPECT_EQ(idOf(u"nam"), DISPID_UNKNOWN);

    LPOLESTR unknown[] = {const_cast<LPOLESTR>(u"nothing")};
    DISPID id = 0;
    EXPECT_EQ(widget->GetIDsOfNames(IID_NULL, unknown, 1, 0, &id), DISP_E_UNKNOWNNAME);
    // Parameter names are not known: the member still gets its id.
    LPOLESTR withParameter[] = {const_cast<LPOLESTR>(u"ADD"), const_cast<LPOLESTR>(u"a")};
    DISPID ids[2] = {0, 0};
    EXPECT_EQ(widget->GetIDsOfNames(IID_NULL, withParameter, 2, 0, ids), DISP_E_UNKNOWNNAME);
    // The overall result is a failure, yet each name has its own answer in ids.
    EXPECT_EQ(ids[0], 4);
    EXPECT_EQ(ids[1], DISPID_UNKNOWN);
}

TEST_F(ZcDispatchTest, PropertiesGetAndPutWithCoercion) {
    Call putName;
    ASSERT_EQ(invoke(1, DISPATCH_PROPERTYPUT, putName.text("hello").asPut()), S_OK);
    Call getName;
    VARIANT name;
    VariantInit(&name);
    // Both flags together are accepted for reading a property, for callers that cannot tell it
    // from a method without arguments.
    ASSERT_EQ(invoke(1, DISPATCH_METHOD | DISPATCH_PROPERTYGET, getName, &name), S_OK);
    ASSERT_EQ(name.vt, VT_BSTR);
    EXPECT_EQ(ZcText::narrowBstr(name.bstrVal), "hello");
    // The result string belongs to the caller, so it has to be cleared here.
    VariantClear(&name);

    // The text "12" becomes the 32-bit count it stands for.
    Call putCount;
    ASSERT_EQ(invoke(2, DISPATCH_PROPERTYPUT, putCount.text("12").asPut()), S_OK);
    int32_t count = 0;
    widget->get_Count(&count);
    EXPECT_EQ(count, 12);
    Call getCount;
    VARIANT value;
    VariantInit(&value);
    ASSERT_EQ(invoke(2, DISPATCH_PROPERTYGET, getCount, &value), S_OK);
    EXPECT_EQ(value.vt, VT_I4);
    EXPECT_EQ(value.lVal, 12);

    Call add;
    VARIANT sum;
    VariantInit(&sum);
    // Mixed types in reading order: 40 stays a number and "2" is converted, giving 42.
    ASSERT_EQ(invoke(4, DISPATCH_METHOD, add.i4(40).text("2"), &sum), S_OK);
    EXPECT_EQ(sum.vt, VT_I4);
    EXPECT_EQ(sum.lVal, 42);
}

TEST_F(ZcDispatchTest, CallsThatDoNotFitAreRefused) {
    struct Case {
        const char* name;
        DISPID id;
        WORD flags;
        void (*build)(Call&);
        HRESULT expected;
        // This is an index into rgvarg, which runs backwards: of two arguments the first is
        // reported as 1 and the second as 0.
        UINT argumentError;  // checked when not UINT_MAX
    };
    const Case cases[] = {
        {"put without the property-put name", 2, DISPATCH_PROPERTYPUT, [](Call& c) { c.i4(5); },
         DISP_E_PARAMNOTFOUND, UINT_MAX},
        {"a method given a named argument", 4, DISPATCH_METHOD, [](Call& c) { c.i4(1).i4(2).asPut(); },
         DISP_E_NONAMEDARGS, UINT_MAX},
        {"too few arguments", 4, DISPATCH_METHOD, [](Call& c) { c.i4(1); }, DISP_E_BADPARAMCOUNT, UINT_MAX},
        {"an argument to a get", 2, DISPATCH_PROPERTYGET, [](Call& c) { c.i4(1); }, DISP_E_BADPARAMCOUNT, UINT_MAX},
        {"first argument not a number", 4, DISPATCH_METHOD, [](Call& c) { c.text("x").i4(2); }, DISP_E_TYPEMISMATCH,
         1},
        {"second argument too big", 4, DISPATCH_METHOD, [](Call& c) { c.i4(1).text("1e10"); }, DISP_E_OVERFLOW, 0},
        {"[out] given by value", 3, DISPATCH_METHOD,
         [](Call& c) {
             // The same type as the member's parameter but without VT_BYREF, so there is no place
             // to store the new object.
             VARIANT v;
             VariantInit(&v);
             v.vt = VT_UNKNOWN;
             c.raw(v);
         },
         DISP_E_TYPEMISMATCH, 0},
        {"no such member", 99, DISPATCH_METHOD, [](Call&) {}, DISP_E_MEMBERNOTFOUND, UINT_MAX},
        {"a method read as a property", 3, DISPATCH_PROPERTYGET, [](Call&) {}, DISP_E_MEMBERNOTFOUND, UINT_MAX},
        {"a put to a method", 4, DISPATCH_PROPERTYPUT, [](Call& c) { c.i4(1).asPut(); }, DISP_E_MEMBERNOTFOUND,
         UINT_MAX},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Call call;
        c.build(call);
        // Starts at a value no case expects; starting at 0 would let a case that expects 0 pass
        // without any write.
        UINT argumentError = 777;
        EXPECT_EQ(invoke(c.id, c.flags, call, nullptr, nullptr, &argumentError), c.expected);
        if (c.argumentError != UINT_MAX) {
            EXPECT_EQ(argumentError, c.argumentError);
        }
    }
    // One of the refused puts carried 5, so a put that failed only after storing would show here.
    int32_t count = -1;
    widget->get_Count(&count);
    EXPECT_EQ(count, 0) << "no refused put changed the count";
}

TEST_F(ZcDispatchTest, OutParameterReceivesANewObject) {
    IUnknown* child = nullptr;
    Call call;
    ASSERT_EQ(invoke(3, DISPATCH_METHOD, call.unknownOut(&child)), S_OK);
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(module.lockCount(), 2) << "the widget and its child";
    void* gadget = nullptr;
    // The query adds a second reference to the child, hence the two releases below before the lock
    // count falls back to 1.
    ASSERT_EQ(child->QueryInterface(IID_ITestGadget, &gadget), S_OK);
    int32_t value = 0;
    static_cast<ITestGadget*>(gadget)->getValue(&value);
    EXPECT_EQ(value, 42);
    static_cast<ITestGadget*>(gadget)->Release();
    child->Release();
    EXPECT_EQ(module.lockCount(), 1);
}

TEST_F(ZcDispatchTest, FailureWithErrorInformationBecomesAnException) {
    Call fail;
    EXCEPINFO exception{};
    // The member's own failure code moves to scode, while the call itself reports
    // DISP_E_EXCEPTION.
    ASSERT_EQ(invoke(5, DISPATCH_METHOD, fail.text("it broke"), nullptr, &exception), DISP_E_EXCEPTION);
    EXPECT_EQ(exception.scode, E_FAIL);
    EXPECT_EQ(ZcText::narrowBstr(exception.bstrDescription), "it broke");
    EXPECT_EQ(ZcText::narrowBstr(exception.bstrSource), "TestWidget");
    // The caller owns the strings of a filled EXCEPINFO. Freeing one that stayed null does
    // nothing.
    SysFreeString(exception.bstrDescription);
    SysFreeString(exception.bstrSource);
    SysFreeString(exception.bstrHelpFile);
    IErrorInfo* left = nullptr;
    EXPECT_EQ(GetErrorInfo(0, &left), S_FALSE) << "the exception took the error information";

    // Information a caller left behind from elsewhere does not make a plain failure an exception.
    ICreateErrorInfo* stale = nullptr;
    ASSERT_EQ(CreateErrorInfo(&stale), S_OK);
    void* staleInfo = nullptr;
    stale->QueryInterface(IID_IErrorInfo, &staleInfo);
    SetErrorInfo(0, static_cast<IErrorInfo*>(staleInfo));
    // The slot holds its own reference, so the test can drop both of its own here.
    static_cast<IErrorInfo*>(staleInfo)->Release();
    stale->Release();
    Call refused;
    EXCEPINFO untouched{};
    // A marker that shows whether the structure was written at all: the refused -1 must come back
    // as plain E_INVALIDARG.
    untouched.scode = 1234;
    EXPECT_EQ(invoke(2, DISPATCH_PROPERTYPUT, refused.i4(-1).asPut(), nullptr, &untouched), E_INVALIDARG);
    EXPECT_EQ(untouched.scode, 1234);
}

TEST(ZcErrorInfoTest, EachThreadHasItsOwn) {
    // Returns one reference that the caller must release; the one from CreateErrorInfo is dropped
    // once the query has succeeded.
    auto make = [](const char16_t* description) {
        ICreateErrorInfo* create = nullptr;
        CreateErrorInfo(&create);
        create->SetDescription(const_cast<LPOLESTR>(description));
        void* info = nullptr;
        create->QueryInterface(IID_IErrorInfo, &info);
        create->Release();
        return static_cast<IErrorInfo*>(info);
    };
    IErrorInfo* mine = make(u"main");
    SetErrorInfo(0, mine);
    mine->Release();

    std::string seenThere;
    HRESULT emptyThere = E_FAIL;
    std::thread other([&] {
        IErrorInfo* info = nullptr;
        // The main thread's information is already set at this point, so finding nothing here
        // shows that the slot is not shared.
        emptyThere = GetErrorInfo(0, &info);
        // Left set when the thread ends: its end releases it.
        IErrorInfo* theirs = make(u"other");
        SetErrorInfo(0, theirs);
        theirs->Release();
        IErrorInfo* back = nullptr;
        GetErrorInfo(0, &back);
        BSTR text = nullptr;
        back->GetDescription(&text);
        seenThere = ZcText::narrowBstr(text);
        SysFreeString(text);
        // Reading took the information out of the slot, so it is put back to be present when the
        // thread ends.
        SetErrorInfo(0, back);
        back->Release();
    });
    // Joining first makes it sound to read the two variables that the thread wrote by reference.
    other.join();
    EXPECT_EQ(emptyThere, S_FALSE);
    EXPECT_EQ(seenThere, "other");

    IErrorInfo* info = nullptr;
    ASSERT_EQ(GetErrorInfo(0, &info), S_OK);
    BSTR text = nullptr;
    info->GetDescription(&text);
    EXPECT_EQ(ZcText::narrowBstr(text), "main");
    SysFreeString(text);
    info->Release();
    EXPECT_EQ(GetErrorInfo(0, &info), S_FALSE) << "taking it cleared the slot";
}

TEST_F(ZcDispatchTest, ConnectionPointsFireToEachAdvisedSink) {
    void* found = nullptr;
    ASSERT_EQ(widget->QueryInterface(IID_IConnectionPointContainer, &found), S_OK);
    auto* container = static_cast<IConnectionPointContainer*>(found);
    IConnectionPoint* point = nullptr;
    // The widget is no source for this interface, and the out pointer has to come back null.
    EXPECT_EQ(container->FindConnectionPoint(IID_ITestGadget, &point), CONNECT_E_NOCONNECTION);
    EXPECT_EQ(point, nullptr);
    ASSERT_EQ(container->FindConnectionPoint(DIID_ITestWidgetEvents, &point), S_OK);
    container->Release();

    Sink first;
    Sink second;
    Sink deaf(false);
    DWORD firstCookie = 0;
    DWORD secondCookie = 0;
    // Starts at 99 so that the 0 expected below proves the failed Advise wrote it.
    DWORD deafCookie = 99;
    ASSERT_EQ(point->Advise(&first, &firstCookie), S_OK);
    ASSERT_EQ(point->Advise(&second, &secondCookie), S_OK);
    EXPECT_NE(firstCookie, secondCookie);
    EXPECT_EQ(point->Advise(&deaf, &deafCookie), CONNECT_E_CANNOTCONNECT);
    EXPECT_EQ(deafCookie, 0u);
    // Any reference taken while trying to connect was given back.
    EXPECT_EQ(deaf.refs, 1);

    widget->put_Count(7);
    EXPECT_EQ(first.counts, std::vector<int32_t>{7});
    EXPECT_EQ(second.counts, std::vector<int32_t>{7});

    EXPECT_EQ(point->Unadvise(firstCookie), S_OK);
    // A cookie is good for one Unadvise; the second finds no connection.
    EXPECT_EQ(point->Unadvise(firstCookie), CONNECT_E_NOCONNECTION);
    EXPECT_EQ(first.refs, 1) << "unadvising released the sink";
    widget->put_Count(8);
    EXPECT_EQ(first.counts, std::vector<int32_t>{7});
    EXPECT_EQ(second.counts, (std::vector<int32_t>{7, 8}));

    // Sinks still advised are released with the object.
    EXPECT_EQ(second.refs, 2);
    point->Release();
    widget->Release();
    // Gives TearDown a widget to release. The old one had to go inside the test, because the sinks
    // end with the test body and TearDown runs after it.
    widget = ZcComObject<TestWidget>::create(module);
    EXPECT_EQ(second.refs, 1);
}
