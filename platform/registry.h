// The registry: the hives HKEY_CURRENT_USER and HKEY_CLASSES_ROOT, kept in one SQLite file.
//
// The file is named by the environment variable ORV_REGISTRY_FILE; without it the default is
// $XDG_DATA_HOME/orvhtmlparser/registry.db (or ~/.local/share/orvhtmlparser/registry.db).
// SetRegistryFile replaces that choice for the rest of the process. Every write is one
// transaction, and several processes may use the same file at once.
//
// Key names are case-insensitive (ASCII folding) and keep the case they were created with.
// Sub-keys are separated by '\'. Values are typed bytes.
//
// Handles: every handle that RegCreateKey(Ex)A / RegOpenKeyExA give out must be closed with
// RegCloseKey. The predefined hive handles need no closing (closing them is accepted and does
// nothing). A handle stays valid until it is closed; once its key is deleted (by any handle or
// process) calls through it give ERROR_KEY_DELETED.
//
// Access masks are kept per handle: reading values needs KEY_QUERY_VALUE, writing or deleting
// values KEY_SET_VALUE, enumerating sub-keys KEY_ENUMERATE_SUB_KEYS, creating a new sub-key
// KEY_CREATE_SUB_KEY (ERROR_ACCESS_DENIED otherwise). The hives and RegCreateKeyA handles
// have KEY_ALL_ACCESS. Empty path parts (a trailing '\') are ignored.
//
// A database that cannot be opened gives ERROR_CANTOPEN, one that is corrupt or unreadable
// ERROR_BADDB / ERROR_CANTREAD / ERROR_CANTWRITE. An existing file is never deleted or
// recreated. All functions are thread-safe.
#pragma once

#include <string>

#include "platform/types.h"

struct OrvRegistryKey;  // opaque
using HKEY = OrvRegistryKey*;
using LSTATUS = LONG;
using REGSAM = DWORD;
using PHKEY = HKEY*;

// The predefined hives (fixed handle values, never dereferenced).
inline HKEY const HKEY_CLASSES_ROOT = reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x80000000u));
inline HKEY const HKEY_CURRENT_USER = reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x80000001u));

constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
constexpr REGSAM KEY_SET_VALUE = 0x0002;
constexpr REGSAM KEY_CREATE_SUB_KEY = 0x0004;
constexpr REGSAM KEY_ENUMERATE_SUB_KEYS = 0x0008;
constexpr REGSAM KEY_NOTIFY = 0x0010;
constexpr REGSAM KEY_CREATE_LINK = 0x0020;
constexpr REGSAM KEY_WOW64_64KEY = 0x0100;
constexpr REGSAM KEY_WOW64_32KEY = 0x0200;
constexpr REGSAM KEY_READ = 0x20019;
constexpr REGSAM KEY_WRITE = 0x20006;
constexpr REGSAM KEY_ALL_ACCESS = 0xF003F;

constexpr DWORD REG_OPTION_NON_VOLATILE = 0x0000;
constexpr DWORD REG_OPTION_VOLATILE = 0x0001;

constexpr DWORD REG_CREATED_NEW_KEY = 1;
constexpr DWORD REG_OPENED_EXISTING_KEY = 2;

constexpr DWORD REG_NONE = 0;
constexpr DWORD REG_SZ = 1;
constexpr DWORD REG_EXPAND_SZ = 2;
constexpr DWORD REG_BINARY = 3;
constexpr DWORD REG_DWORD = 4;
constexpr DWORD REG_MULTI_SZ = 7;
constexpr DWORD REG_QWORD = 11;

constexpr LSTATUS ERROR_SUCCESS = 0;
constexpr LSTATUS ERROR_FILE_NOT_FOUND = 2;
constexpr LSTATUS ERROR_ACCESS_DENIED = 5;
constexpr LSTATUS ERROR_INVALID_HANDLE = 6;
constexpr LSTATUS ERROR_OUTOFMEMORY = 14;
constexpr LSTATUS ERROR_INVALID_PARAMETER = 87;
constexpr LSTATUS ERROR_MORE_DATA = 234;
constexpr LSTATUS ERROR_NO_MORE_ITEMS = 259;
constexpr LSTATUS ERROR_BADDB = 1009;
constexpr LSTATUS ERROR_CANTOPEN = 1011;
constexpr LSTATUS ERROR_CANTREAD = 1012;
constexpr LSTATUS ERROR_CANTWRITE = 1013;
constexpr LSTATUS ERROR_KEY_DELETED = 1018;

// Opens `subKey` under `key`, creating it and any missing parents. Null or empty `subKey`
// gives a new handle to `key` itself. `result` receives a handle to close.
LSTATUS RegCreateKeyA(HKEY key, const char* subKey, HKEY* result);
// As RegCreateKeyA; `reserved` must be 0, `className` and `security` are ignored, `options` is
// REG_OPTION_NON_VOLATILE or REG_OPTION_VOLATILE (stored alike). `disposition` (may be null)
// receives REG_CREATED_NEW_KEY or REG_OPENED_EXISTING_KEY.
LSTATUS RegCreateKeyExA(HKEY key, const char* subKey, DWORD reserved, char* className, DWORD options, REGSAM access,
                        void* security, HKEY* result, DWORD* disposition);
// Opens an existing key; ERROR_FILE_NOT_FOUND when it is missing.
LSTATUS RegOpenKeyExA(HKEY key, const char* subKey, DWORD options, REGSAM access, HKEY* result);
// Reads a value (null or empty `name`: the key's default value). `type` (may be null) receives
// the type. With `data` null, `*size` receives the size needed. With a buffer smaller than the
// value: ERROR_MORE_DATA and `*size` set to the size needed, buffer contents unspecified.
// `size` may be null only when `data` is null.
LSTATUS RegQueryValueExA(HKEY key, const char* name, DWORD* reserved, DWORD* type, BYTE* data, DWORD* size);
// Writes a value, replacing any value of that name. For REG_SZ and friends the caller passes
// the terminating NUL in `size`, as usual.
LSTATUS RegSetValueExA(HKEY key, const char* name, DWORD reserved, DWORD type, const BYTE* data, DWORD size);
LSTATUS RegDeleteValueA(HKEY key, const char* name);
// Deletes `subKey` (must not be empty) when it has no sub-keys; ERROR_ACCESS_DENIED when it has.
LSTATUS RegDeleteKeyA(HKEY key, const char* subKey);
// Deletes `subKey` with everything below it; with `subKey` null, deletes the values and the
// sub-keys of `key` but keeps `key` itself.
LSTATUS RegDeleteTreeA(HKEY key, const char* subKey);
// Sub-key number `index` in case-insensitive name order. `*nameSize` is the buffer size in
// characters on entry and the name length without NUL on success; ERROR_MORE_DATA when the
// name and its NUL do not fit. ERROR_NO_MORE_ITEMS past the end. `className`, `classSize` and
// `lastWrite` are ignored (a non-null `classSize` receives 0).
LSTATUS RegEnumKeyExA(HKEY key, DWORD index, char* name, DWORD* nameSize, DWORD* reserved, char* className,
                      DWORD* classSize, void* lastWrite);
// Value number `index` in case-insensitive name order, with the name rules of RegEnumKeyExA
// and the data rules of RegQueryValueExA (`type`, `data`, `dataSize` may be null).
LSTATUS RegEnumValueA(HKEY key, DWORD index, char* name, DWORD* nameSize, DWORD* reserved, DWORD* type, BYTE* data,
                      DWORD* dataSize);
LSTATUS RegCloseKey(HKEY key);

// Names the database file for the rest of the process and closes any open connection. Handles
// opened before belong to the old file: calls through them give ERROR_INVALID_HANDLE, and they
// still have to be closed.
void SetRegistryFile(const std::string& path);
// The file in use: the last SetRegistryFile, else ORV_REGISTRY_FILE, else the default.
std::string RegistryFile();

// For tests of what callers do when a write fails: while `status` is not ERROR_SUCCESS (the
// state a process starts in), RegSetValueExA writes nothing and answers `status`. Nothing else
// changes.
void SetRegistryWriteFault(LSTATUS status);
