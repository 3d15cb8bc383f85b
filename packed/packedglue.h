// The generator's calls into the section writers, the OTA images, the bin-to-HEX
// conversion and the HEXO join, in one place.
#pragma once

#include "packed/generator.h"

class Velmora;

namespace packedglue {

// The section writers (all on the one snapshot `inputs`) and the two chip questions for
// one generation of the merge generator or the write-sequence generator.
PackedGen::Hooks hooks(Velmora &w, const Sections::SectionInputs &inputs, bool mergeVariant);
// The HEX Merge page's input check (boot and application rows and files).
bool checkInputs(Velmora &w);
// Resource row 1's binary file to HEX; its path becomes the application. 0 done.
int binToHex(Velmora &w);
// The ".hexo" of resource row 1 joined with the application. 0 written.
int mergeHexo(Velmora &w);
// The ".ota.bin" / ".otac.bin" image of the application. 0 written.
int otaImage(Velmora &w, bool compressed);

}  // namespace packedglue
