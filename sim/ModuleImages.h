#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace dorva::sim
{

// Bluetooth-module firmware images as the local update server delivers them and the simulated
// module accepts them: first word with top byte 0x02, the image length in bytes 4-7 (little
// endian), the version marker "|=" V "?" "=|" (V = major << 4 | minor), and filler. The same
// arguments always give the same bytes.
std::vector<uint8_t> makeModuleImage (int keyCount, int major, int minor, std::size_t length = 24000);

// The version a module image carries in its marker, as major * 10 + minor; -1 without a marker.
int moduleImageVersion (const std::vector<uint8_t>& image);

// The length an image says it has (bytes 4-7); 0 when it is too short to say.
std::size_t moduleImageDeclaredLength (const std::vector<uint8_t>& image);

} // namespace dorva::sim
