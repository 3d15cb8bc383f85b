// Encryption and decryption of HEX images part by part (".hexe", ".hexe16", ".hexd").
//
// An encrypted image holds the input's parts at their input addresses; each part's n
// bytes are replaced by their ciphertext (or stay plain inside the plain window) and
// followed by the cipher's 4-byte tag, tag byte 0 first. Contiguous input parts (the
// 16 KB blocks of a ".hexe16") therefore overlap by the 4 tag bytes: both are written.
// All parts of one run share one nonce: the boot loaders check them that way.
//
// The tables below decide cipher, key, nonce and plain window from the chip index, the
// OTA mode and the key type; everything else here works on explicit inputs.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <optional>

#include "app/logsink.h"
#include "image/ccm.h"
#include "image/hexpack.h"
#include "image/keysettings.h"

class OutputSet;

// Items of the key type box, by index.
enum class EncKeyType { EncIv = 0, ChipId = 1, None = 2, SecMic = 3, CrcChk = 4 };

enum class CipherKind { None, BlockCcm, StandardCcm };
enum class KeySource { BlockKey, SecKey, OtaSecKey };
enum class NonceSource { IvText, CcmNonceText, SecIv };
enum class AadSource { None, SecMic, ChipId };

struct CipherChoice {
    CipherKind kind = CipherKind::None;
    KeySource key = KeySource::BlockKey;
    NonceSource nonce = NonceSource::IvText;
    AadSource aad = AadSource::None;
};

// Which parts keep their plain bytes.
enum class PlainWindow {
    None,         // every part takes its cipher bytes
    All,          // every part stays plain (the tag is a MIC over the plain bytes)
    FlashWindow,  // parts whose address text begins with "110"
    RamWindow,    // parts starting within 0x1FFF8000..0x1FFFBFFF
};

// The QMX3830 family encrypts with standard CCM; the QMX3820 family keeps the boot image
// under the sec key and cuts OTA images into 16 KB blocks.
bool ccmFamily(int chipVersion);
bool qmx3820Family(int chipVersion);

// Application image: cipher by chip index, OTA mode and key type; kind None where no
// cipher is defined (the run is then refused).
CipherChoice appCipher(int chipVersion, bool ota, int keyType);
PlainWindow appPlainWindow(int chipVersion, bool ota, bool imageSecurity, bool otpSelected);
// Boot image: the QMX3820 family uses g_sec_key; without image security every part stays plain
// and carries the MIC computed under that key. Every other chip uses the block key.
CipherChoice bootCipher(int chipVersion, bool imageSecurity);
PlainWindow bootPlainWindow(int chipVersion, bool imageSecurity);
bool partStaysPlain(PlainWindow window, const QString &addrText);

// Everything a cipher may draw its key material from.
struct KeyInputs {
    KeySettings settings;
    QString ivFieldText;                 // the IV field as it stands
    std::optional<QByteArray> secKey;    // absent unless loaded from the current pack
    std::optional<QByteArray> otaSecKey;
    std::optional<QByteArray> secIv;     // 13 bytes
};

struct CipherMaterial {
    CipherKind kind = CipherKind::None;
    QByteArray key;    // 16 bytes
    QByteArray nonce;  // 13 bytes
    uint8_t aad = 0;   // standard CCM only
    CcmVariant variant;  // block-counting only
};

// The key, nonce and constants for the choice, or nothing with *error set to the reason
// (no cipher defined, a setting missing, keys not loaded, no IV given). Never falls back
// to a zero key or a placeholder IV.
std::optional<CipherMaterial> resolveMaterial(const CipherChoice &choice, const KeyInputs &in,
                                              QString *error);

// One part: n plain bytes -> chosen n bytes + 4 tag bytes, same address text.
HexPackPtr encryptPart(const HexPack &part, const CipherMaterial &m, bool keepPlain);
// One encrypted part (n bytes, the last 4 the tag) -> n - 4 plain bytes; *tagOk tells
// whether the tag verified. Parts shorter than 4 bytes hold no tag and fail.
HexPackPtr decryptPart(const HexPack &part, const CipherMaterial &m, bool *tagOk);
// Each part without its last 4 bytes (the tag), size text recomputed.
HexPackList stripTags(const HexPackList &parts);
// What the image loaders take from an encrypted copy: its parts without their tags.
// Give it the path the encryption run wrote (Velmora::lastAppHexePath/lastBootHexePath).
// *ok is false (and *error set) when the copy cannot be read.
HexPackList readEncryptedCopy(const QString &path, bool *ok, QString *error = nullptr);

// Output names. App: <dir>/<base>_<model>.hexe (or .hexe16); boot: <dir>/<base>.hexe;
// decryption: <dir>/<base>.hexd. <dir> is absolute, <base> the complete base name.
QString appEncryptedPath(const QString &source, const QString &model, bool hexe16);
QString bootEncryptedPath(const QString &input);
QString decryptedPath(const QString &input);

// The start summary logged before a run: a line for each of the first BoundedLines::kShown
// parts, then one that counts the rest.
QString imageSummary(const QString &header, const HexPackList &parts, const QDateTime &modified,
                     const QString &ivText, bool sizeInDigits);

struct EncryptFileJob {
    QString sourcePath;
    QString outputPath;
    QString modifiedPath;  // whose modification time the summary shows
    QString ivText;
    CipherMaterial material;
    PlainWindow window = PlainWindow::None;
    bool summarySizeInDigits = false;  // boot summaries count hex digits
    // The build's set of outputs: the encrypted image is staged in it (and sourcePath may
    // be a file it staged) to take its name with the rest of the build. Null: written at once.
    OutputSet *outputs = nullptr;
    QString writer = QStringLiteral("The encryption");
};
// Reads, encrypts and writes; 0 when the output was written (or staged), 1 on any failure.
int runEncryptFile(const EncryptFileJob &job, LogSink &log);

struct DecryptFileJob {
    QString inputPath;
    QString outputPath;
    QString ivText;
    CipherMaterial material;
};
// 0 when every tag verified and the ".hexd" was written; 1 otherwise (nothing written when
// a tag fails: unauthenticated bytes are not handed out as an image).
int runDecryptFile(const DecryptFileJob &job, LogSink &log);
