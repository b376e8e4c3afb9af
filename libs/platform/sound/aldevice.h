// The one OpenAL device and context that every sound path of the process
// shares, opened by the first user and closed by the last.
//
// Tests switch to a loopback device before the first user opens it and then
// pull the mixed output themselves instead of a sound card.
#pragma once

#include <cstdint>

namespace psnd {

enum class OpenResult { OK, NO_DEVICE, NO_CONTEXT };

// Counts a user in; the first one opens the device with the given channel
// count (1, 2, 4, 5 (surround), 6 (5.1) or 8 (7.1)) and up to voices
// sources. noSound picks the silent output when there is one.
OpenResult DeviceAcquire(int speakers, int voices, bool noSound);
void DeviceRelease(); // the last user closes the device
bool DeviceIsOpen();
bool DeviceHasHRTF();  // the device renders through head-related filters
int DeviceFrequency(); // the mixing rate in Hz; 0 while no device is open

// Loopback output: 32-bit float samples interleaved, the device's channel
// count per frame. Only before the device is opened; rate 0 switches back
// to the system's output.
void UseLoopback(int rate);
bool RenderLoopback(float *out, int frames); // false when no loopback device is open
int LoopbackChannels();

// Reverb through the EFX extension: one effect slot that every source sends
// to (its first send). False when the device has no EFX.
struct ReverbProperties;
bool DeviceSetReverb(const ReverbProperties *props); // null = off
unsigned DeviceReverbSlot();                         // 0 without EFX
void DeviceAttachSource(unsigned source);            // routes a source's sends to the slots
void DeviceDetachSource(unsigned source);            // before the source is deleted

// Effects on the whole output (the DSP types of soundsystem.h) through EFX
// slots that every source sends to, in place of its own direct path (the
// direct path keeps the flange's dry share). OpenAL has no chain of slots
// here, so two effects work side by side, not one after the other. False
// without EFX or when the slots are taken.
enum { MAX_OUTPUT_EFFECTS = 2 };
bool DeviceAddOutputEffect(const void *key, int type, const float *parameters);
void DeviceSetOutputEffect(const void *key, const float *parameters);
void DeviceRemoveOutputEffect(const void *key);

} // namespace psnd
