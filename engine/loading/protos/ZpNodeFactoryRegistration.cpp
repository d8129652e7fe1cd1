/*
 * Construction hands the factory to the engine's table and keeps the table's answer.
 */
#include "ZpNodeFactoryRegistration.h"

#include "ZpNativeProcTable.h"

ZpNodeFactoryRegistration::ZpNodeFactoryRegistration(char const* entryName, ZpNodeFactory factory)
    : registered_(ZpNativeProcTable::engineTable().addNodeFactory(entryName, factory)) {}
