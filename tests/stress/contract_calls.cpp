/*
 * Lists the names under which the fault matrix scripts failures. RunFaultMatrix walks the table by
 * index up to the count and hands each string to the model as the call to fail.
 */
#include "contract_calls.h"

#include "harness/harness.h"

namespace stress {

// The last entry is the harness's own name for a failing allocation, not a library call. With 22
// entries and three failure modes, one phase runs 66 cases.
const char* const kContractCalls[] = {"BASS_ASIO_GetDeviceInfo",
                                      "BASS_ASIO_Init",
                                      "BASS_ASIO_Free",
                                      "BASS_ASIO_ChannelGetInfo",
                                      "BASS_ASIO_ChannelEnable",
                                      "BASS_ASIO_ChannelSetFormat",
                                      "BASS_ASIO_ChannelSetRate",
                                      "BASS_ASIO_SetRate",
                                      "BASS_ASIO_ChannelPause",
                                      "BASS_ASIO_ChannelReset",
                                      "BASS_ASIO_Start",
                                      "BASS_ASIO_Stop",
                                      "BASS_SetConfig",
                                      "BASS_Init",
                                      "BASS_Free",
                                      "BASS_StreamCreateFile",
                                      "BASS_StreamFree",
                                      "BASS_ChannelSetPosition",
                                      "BASS_ChannelGetInfo",
                                      "BASS_ChannelIsActive",
                                      "BASS_ChannelGetData",
                                      HARNESS_FAULT_ALLOCATION};

// Computed here because the header declares the array without a bound, so only this file can apply
// sizeof to it.
const size_t kContractCallCount = sizeof kContractCalls / sizeof kContractCalls[0];

} // namespace stress
