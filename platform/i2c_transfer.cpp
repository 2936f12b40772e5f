/*
 * Chooses from an adapter's functionality mask how reads and writes are carried, and puts that
 * choice into words. Plain I2C settles both directions at once; otherwise each is chosen
 * separately, so one can stay None while the other has a mode.
 */
#include "platform/i2c_transfer.h"

namespace platform {

std::string ModeName(TransferMode mode) {
  switch (mode) {
    case TransferMode::Plain:
      return "plain I2C messages";
    case TransferMode::I2cBlock:
      return "SMBus I2C-block transfers";
    case TransferMode::WordData:
      return "SMBus word-data transfers";
    case TransferMode::ByteData:
      return "SMBus byte-data transfers";
    case TransferMode::None:
      // None shares the final return with any value outside the enumeration.
      break;
  }
  return "no transfer";
}

TransferModes ModesFor(uint32_t f) {
  TransferModes modes;
  if (f & kFuncI2c) {
    modes.read = modes.write = TransferMode::Plain;
    return modes;
  }
  if (f & kFuncSmbusReadI2cBlock) {
    modes.read = TransferMode::I2cBlock;
  } else if (f & kFuncSmbusReadWordData) {
    modes.read = TransferMode::WordData;
  } else if (f & kFuncSmbusReadByteData) {
    modes.read = TransferMode::ByteData;
  }
  // A lone byte cannot go as word data: word data serves only beside byte data.
  if (f & kFuncSmbusWriteI2cBlock) {
    modes.write = TransferMode::I2cBlock;
  } else if ((f & kFuncSmbusWriteByteData) && (f & kFuncSmbusWriteWordData)) {
    // A mask with word-data writes alone leaves write at None; adding byte-data writes gives
    // WordData.
    modes.write = TransferMode::WordData;
  } else if (f & kFuncSmbusWriteByteData) {
    modes.write = TransferMode::ByteData;
  }
  return modes;
}

std::string ModesText(const TransferModes& modes) {
  // Two None modes also match, giving just "no transfer".
  if (modes.read == modes.write) return ModeName(modes.read);
  return ModeName(modes.read) + " to read, " + ModeName(modes.write) + " to write";
}

}  // namespace platform
