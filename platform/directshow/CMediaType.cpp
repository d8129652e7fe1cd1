/*
 * Manages the two resources a media type can hold: a format block in task memory and a counted
 * reference in pUnk. The class builds its copying, assignment and destruction on CopyMediaType and
 * FreeMediaType, which also serve plain structures. CreateMediaType and DeleteMediaType add the
 * allocation of the structure itself and belong together.
 */
#include "CMediaType.h"

#include <cstring>

CMediaType::CMediaType() : AM_MEDIA_TYPE{} { bFixedSizeSamples = TRUE; lSampleSize = 1; }

CMediaType::CMediaType(const GUID& major) : CMediaType() { majortype = major; }

CMediaType::CMediaType(const AM_MEDIA_TYPE& type) : AM_MEDIA_TYPE{} { CopyMediaType(this, &type); }

CMediaType::CMediaType(const CMediaType& type) : AM_MEDIA_TYPE{} { CopyMediaType(this, &type); }

CMediaType& CMediaType::operator=(const AM_MEDIA_TYPE& type) {
    // Assigning to itself must be skipped, as the block would be freed before it was copied.
    if (&type != this) {
        FreeMediaType(*this);
        CopyMediaType(this, &type);
    }
    return *this;
}

CMediaType& CMediaType::operator=(const CMediaType& type) {
    // The cast selects the other overload; without it this operator would call itself.
    return *this = static_cast<const AM_MEDIA_TYPE&>(type);
}

CMediaType::~CMediaType() { FreeMediaType(*this); }

// Sample size, flags and pUnk do not take part. Empty formats skip memcmp, so their pointers are
// not read.
bool CMediaType::operator==(const CMediaType& other) const {
    return majortype == other.majortype && subtype == other.subtype && formattype == other.formattype &&
           cbFormat == other.cbFormat && (cbFormat == 0 || std::memcmp(pbFormat, other.pbFormat, cbFormat) == 0);
}

// Size 0 marks samples of varying size.
void CMediaType::SetSampleSize(ULONG size) {
    lSampleSize = size;
    bFixedSizeSamples = size != 0;
}

BYTE* CMediaType::AllocFormatBuffer(ULONG length) {
    // The old block goes first, even for length 0, so pointers from Format are invalid afterwards.
    ResetFormatBuffer();
    if (length == 0) return nullptr;
    pbFormat = static_cast<BYTE*>(CoTaskMemAlloc(length));
    if (!pbFormat) return nullptr;
    std::memset(pbFormat, 0, length);
    cbFormat = length;
    return pbFormat;
}

bool CMediaType::SetFormat(const BYTE* format, ULONG length) {
    // Null also comes back for length 0, which counts as success. format must not point into this
    // object's own block, already freed here.
    if (!AllocFormatBuffer(length)) return length == 0;
    std::memcpy(pbFormat, format, length);
    return true;
}

void CMediaType::ResetFormatBuffer() {
    if (pbFormat) CoTaskMemFree(pbFormat);
    pbFormat = nullptr;
    cbFormat = 0;
}

void FreeMediaType(AM_MEDIA_TYPE& type) {
    if (type.pbFormat) CoTaskMemFree(type.pbFormat);
    type.pbFormat = nullptr;
    type.cbFormat = 0;
    if (type.pUnk) {
        type.pUnk->Release();
        type.pUnk = nullptr;
    }
}

void DeleteMediaType(AM_MEDIA_TYPE* type) {
    if (!type) return;
    FreeMediaType(*type);
    CoTaskMemFree(type);
}

// Overwrites target without freeing what it held, so target must own nothing beforehand.
HRESULT CopyMediaType(AM_MEDIA_TYPE* target, const AM_MEDIA_TYPE* source) {
    *target = *source;
    // Cleared at once, so that target does not share the source's block if the allocation fails.
    target->pbFormat = nullptr;
    target->cbFormat = 0;
    if (source->cbFormat && source->pbFormat) {
        target->pbFormat = static_cast<BYTE*>(CoTaskMemAlloc(source->cbFormat));
        if (!target->pbFormat) return E_OUTOFMEMORY;
        std::memcpy(target->pbFormat, source->pbFormat, source->cbFormat);
        target->cbFormat = source->cbFormat;
    }
    if (target->pUnk) target->pUnk->AddRef();
    return S_OK;
}

AM_MEDIA_TYPE* CreateMediaType(const AM_MEDIA_TYPE* source) {
    auto* type = static_cast<AM_MEDIA_TYPE*>(CoTaskMemAlloc(sizeof(AM_MEDIA_TYPE)));
    if (!type) return nullptr;
    if (FAILED(CopyMediaType(type, source))) {
        // A failed copy holds neither a block nor a reference, so freeing the structure is enough.
        CoTaskMemFree(type);
        return nullptr;
    }
    return type;
}
