#include "ZpBuiltinProtos.h"

#include "ZpBuiltinProtosText.h"
#include "ZpResource.h"

std::string_view ZpBuiltinProtos::text()
{
    return {reinterpret_cast<const char*>(kZpBuiltinProtosText), kZpBuiltinProtosTextSize};
}

void ZpBuiltinProtos::registerResource()
{
    ZpResource::registerResource(kResourceName, kZpBuiltinProtosText, kZpBuiltinProtosTextSize);
}

namespace {

// The resource table copies the bytes, so the registration outlives nothing it
// points to; it runs before any code of the library can ask for the text.
struct Registration {
    Registration() { ZpBuiltinProtos::registerResource(); }
};
const Registration registration;

}  // namespace
