/*
 * Keeps one record of which pack filled the key buffers and which of the three it filled. A query
 * holds only if its flag is set and its path equals the recorded one; an empty path never matches.
 */
#include "image/seckeys.h"

#include "app/globals.h"

namespace {

struct Origin {
    QString packPath;
    bool secKey = false;
    bool otaSecKey = false;
    bool secIv = false;
};

Origin &origin()
{
    static Origin o;
    return o;
}

bool from(const QString &packPath, bool flag)
{
    return flag && !packPath.isEmpty() && origin().packPath == packPath;
}

}  // namespace

void noteSecKeysLoaded(const QString &packPath, bool secKey, bool otaSecKey, bool secIv)
{
    Origin &o = origin();
    // Flags add up over calls for one pack: secKey, then secIv, leaves both set. Another path
    // starts from none.
    if (o.packPath != packPath)
        o = Origin{packPath};
    o.secKey = o.secKey || secKey;
    o.otaSecKey = o.otaSecKey || otaSecKey;
    o.secIv = o.secIv || secIv;
}

void forgetSecKeys()
{
    g_sec_key.fill(0);
    g_ota_sec_key.fill(0);
    g_sec_iv.fill(0);
    origin() = Origin{};
}

bool secKeyLoadedFrom(const QString &packPath) { return from(packPath, origin().secKey); }
bool otaSecKeyLoadedFrom(const QString &packPath) { return from(packPath, origin().otaSecKey); }
bool secIvLoadedFrom(const QString &packPath) { return from(packPath, origin().secIv); }
