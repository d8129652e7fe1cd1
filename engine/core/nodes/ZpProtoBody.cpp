#include "ZpProtoBody.h"

ZpProtoBody::~ZpProtoBody() = default;
