// The module's only way to the ASIO access library. Each call passes its
// arguments through unchanged; the callers decide which results matter.
// Channels are the block's int16 channel widened with its sign.
//
// Threads: any thread; the library serialises its own state.
#ifndef AUDIO_ASIO_H
#define AUDIO_ASIO_H

#include <cstdint>

#include "asio_contract.h"

namespace asio {

using SampleProc = ASIO_SAMPLE_PROC;
using DeviceInfo = ASIO_DEVICE_INFO;
using ChannelInfo = ASIO_CHANNEL_INFO;

enum class Direction : int32_t { Output = 0, Input = 1 };

bool GetDeviceInfo(int32_t index, DeviceInfo* info);
int32_t Init(int32_t index); // non-zero when the device opened
void Free();
bool ChannelGetInfo(Direction direction, int32_t channel, ChannelInfo* info);
bool ChannelEnable(Direction direction, int32_t channel, SampleProc* proc, void* user);
void ChannelSetFormat16(Direction direction, int32_t channel);
void ChannelSetRate(Direction direction, int32_t channel, double rate);
void SetRate(double rate);
void ChannelPause(Direction direction, int32_t channel);
void ChannelDisable(Direction direction, int32_t channel); // reset flag 1
void ChannelUnpause(Direction direction, int32_t channel); // reset flag 4
void Start();                                              // device default buffer length
void Stop();

} // namespace asio

#endif
