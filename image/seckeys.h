// Whether the security key buffers (g_sec_key, g_ota_sec_key, g_sec_iv) hold keys of the
// loaded security pack. The code that fills them from a pack line reports it here; the
// image encryption refuses buffers that were never filled (all zero at start) or were
// filled from another pack than the one now named in the batch path field.
#pragma once

#include <QString>

// Called by the pack key loader after it filled the buffers from packPath.
void noteSecKeysLoaded(const QString &packPath, bool secKey, bool otaSecKey, bool secIv);
// Zeroes the three buffers and forgets where they came from (a new pack was loaded).
void forgetSecKeys();
bool secKeyLoadedFrom(const QString &packPath);
bool otaSecKeyLoadedFrom(const QString &packPath);
bool secIvLoadedFrom(const QString &packPath);
