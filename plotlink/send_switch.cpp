// The switch of the simulation data stream and the link's pause: no viewer needed, so they
// stay in the program and never load the Qt module.
#include <chrono>
#include <thread>

#include "sendData.h"

bool Static::enabled_ = false;

extern "C" {

void enableSendData(int enable) { Static::enabled_ = enable != 0; }

bool pltWait(unsigned long milliseconds) {
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
  return true;
}

}  // extern "C"
