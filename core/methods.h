#pragma once

struct EngineServices;
class MethodTable;

// Registers every method family of the engine. A new family adds one line.
void registerEngineMethods(MethodTable &table, EngineServices &services);
