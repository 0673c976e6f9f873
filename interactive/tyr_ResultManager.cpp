// The result step store: ring, queue, start copy, store filters, lookup by time, and the name
// tables and counts of the run.
#include "tyr_ResultManager.h"

#include <cmath>
#include <cstdio>
#include <optional>

namespace {

constexpr double kEmpty = -1.0;
// A requested time this many step sizes below a stored step still selects it.
constexpr double kLookupSlack = 1e-4;

// Steps in the queue; with head and tail it tells an empty queue from a full one, and a queue
// emptied while the consumer waited for the lock from one that holds a new step.
int queuedSteps = 0;
// Set at shutdown: a worker woken in the store takes and stores nothing and goes to its gate.
bool storeClosed = false;
// How far a step after a change of time may lie from the announced time.
double changetimeTolerance = EPSILON;
// The ring holds one evenly spaced run in ascending time since it was last emptied, so the
// index arithmetic of the lookup applies; a change of time starts a second run.
bool ringHoldsOneRun = true;

ssd notFound;  // time -1.0, no values

std::atomic<unsigned long> generation{0};

int slotIndex(const ssd* slot) { return static_cast<int>(slot - ssdArray); }
const ssd& slotBefore(const ssd* slot) {
  return ssdArray[(slotIndex(slot) + kRingSlots - 1) % kRingSlots];
}

template <class T>
T* advance(T* element, T* first, T* last) {
  return element == last ? first : element + 1;
}

bool storeAccepts(double time) {
  if (simulationReset) {
    if (time != VALID_TIME_AFTER_RESET && time != 0.0) return false;
    simulationReset = false;
  } else if (simulationChangetime) {
    if (!compareDouble(time, VALID_TIME_AFTER_CHANGETIME, changetimeTolerance)) return false;
    simulationChangetime = false;
  }
  return true;
}

// The slot of time by the index arithmetic over one evenly spaced run, when that slot's own
// time s satisfies s - slack <= time < s + h; else null.
ssd* slotByArithmetic(double h, double time) {
  const ssd* base = ssdArray[0].forTimeStep <= time ? &ssdArray[0] : p_ssdArray_NextFreeSlot;
  const double k = std::trunc((time - base->forTimeStep) / h + kLookupSlack);
  if (!(k >= 0.0 && k < kRingSlots)) return nullptr;
  const int index = slotIndex(base) + static_cast<int>(k);
  if (index >= kRingSlots) return nullptr;
  ssd* slot = &ssdArray[index];
  const double s = slot->forTimeStep;
  if (s == kEmpty || !(s - kLookupSlack * h <= time && time < s + h)) return nullptr;
  return slot;
}

// Newest first, the first stored slot with s <= time + slack: the present history, since
// every change of time continues from a stored step.
ssd* slotBySearch(double h, double time) {
  int index = slotIndex(p_ssdArray_NextFreeSlot);
  for (int n = 0; n < kRingSlots; ++n) {
    index = (index + kRingSlots - 1) % kRingSlots;
    const double s = ssdArray[index].forTimeStep;
    if (s == kEmpty) break;
    if (s <= time + kLookupSlack * h) return &ssdArray[index];
  }
  return nullptr;
}

double oldestStoredTime() {
  double oldest = INFINITY;
  for (const ssd& slot : ssdArray)
    if (slot.forTimeStep != kEmpty) oldest = std::fmin(oldest, slot.forTimeStep);
  return oldest;
}

}  // namespace

const double VALID_TIME_AFTER_RESET = 2.220446049250313e-13;
const double EPSILON = 0.0001;

ssd ssdArray[kRingSlots];
ssd* p_ssdArray_NextFreeSlot = ssdArray;
ssd* p_ssdArray_LastSlot = &ssdArray[kRingSlots - 1];

ssd* srdfArrayOfPointer[kQueueCells] = {};
ssd** pp_srdfArray_FirstQueueElement = srdfArrayOfPointer;
ssd** pp_srdfArray_NextFreeSlot = srdfArrayOfPointer;
ssd** pp_srdfArray_LastSlot = &srdfArrayOfPointer[kQueueCells - 1];

// Constructed in this order during static initialisation.
Mutex ssdMutex;
Semaphore ghSemaphore_NumberUsedSlots(0, kQueueCells);
Semaphore ghSemaphore_NumberFreeSlots(kQueueCells, kQueueCells);
Mutex sdnMutex;
Mutex* p_sdnMutex = &sdnMutex;

ssd simulationStartSSD;
ssd* p_simulationStartSSD = &simulationStartSSD;
bool firstRun = true;

bool simulationReset = false;
std::atomic<bool> simulationChangetime{false};
double VALID_TIME_AFTER_CHANGETIME = 0.0;

sdNames simDataNames_SimulationResult;
sdNames* p_simDataNames_SimulationResult = &simDataNames_SimulationResult;
sdNamesForTransfer simDataNamesFilterForTransfer;
sdNamesForTransfer* p_simDataNamesFilterForTransfer = &simDataNamesFilterForTransfer;
simdatanumbers simDataNumbers;
simdatanumbers* p_simdatanumbers = &simDataNumbers;

bool initializeSSD_AND_SRDF(long nStates, long nAlgebraic, long nParameters) {
  const simdatanumbers counts{nStates, nAlgebraic, nParameters};
  p_ssdArray_NextFreeSlot = ssdArray;
  for (ssd& slot : ssdArray) allocateSSD(slot, counts);
  allocateSSD(simulationStartSSD, counts);
  simulationStartSSD.forTimeStep = 0.0;
  p_ssdArray_LastSlot = &ssdArray[kRingSlots - 1];
  pp_srdfArray_FirstQueueElement = pp_srdfArray_NextFreeSlot = srdfArrayOfPointer;
  pp_srdfArray_LastSlot = &srdfArrayOfPointer[kQueueCells - 1];
  queuedSteps = 0;
  ringHoldsOneRun = true;
  storeClosed = false;
  simDataNumbers = counts;
  sdNames& names = simDataNames_SimulationResult;
  names.statesNames.assign(static_cast<size_t>(nStates), "");
  names.stateDerivativesNames.assign(static_cast<size_t>(nStates), "");
  names.algebraicsNames.assign(static_cast<size_t>(nAlgebraic), "");
  names.parametersNames.assign(static_cast<size_t>(nParameters), "");
  simDataNamesFilterForTransfer.variablesNames.assign(static_cast<size_t>(nStates + nAlgebraic),
                                                      "");
  simDataNamesFilterForTransfer.parametersNames.assign(static_cast<size_t>(nParameters), "");
  return true;
}

void reserveContinuations(size_t bytes) {
  MutexLock hold(ssdMutex);
  for (ssd& slot : ssdArray) slot.continuation.bytes.reserve(bytes);
}

// ---- Producer ----

namespace {

// setResultData, for a step of any generation when none is given.
bool storeStep(ssd* step, std::optional<unsigned long> computedIn) {
  ghSemaphore_NumberFreeSlots.Wait();
  ssdMutex.Lock();
  if (storeClosed) {
    ssdMutex.Unlock();
    ghSemaphore_NumberFreeSlots.Post();  // passes the wake-up on
    return false;
  }
  const bool stored =
      (!computedIn || *computedIn == generation) && storeAccepts(step->forTimeStep);
  if (stored) addDataToSSD(step);
  const bool unlocked = ssdMutex.Unlock();
  if (!stored) {
    // The dropped step's cell is free again; keeping its token would starve the producer.
    ghSemaphore_NumberFreeSlots.Post();
    return unlocked;
  }
  if (!unlocked) return false;
  ghSemaphore_NumberUsedSlots.Post();
  return true;
}

}  // namespace

bool setResultData(ssd* step) { return storeStep(step, std::nullopt); }
bool setResultData(ssd* step, unsigned long computedIn) { return storeStep(step, computedIn); }
unsigned long storeGeneration() { return generation; }

void addDataToSSD(ssd* step) {
  ssd& slot = *p_ssdArray_NextFreeSlot;
  const ssd& newest = slotBefore(p_ssdArray_NextFreeSlot);
  if (newest.forTimeStep != kEmpty && step->forTimeStep <= newest.forTimeStep)
    ringHoldsOneRun = false;
  copySSD(slot, *step);
  // Copied into storage the slot already holds once the ring has gone round.
  slot.continuation = step->continuation;
  if (firstRun) copySSD(simulationStartSSD, *step);
  firstRun = false;
  pushSRDF();
  pointNextFreeSSDSlot();
}

void pushSRDF() {
  *pp_srdfArray_NextFreeSlot = p_ssdArray_NextFreeSlot;
  pointNextFreeSRDFSlot();
  ++queuedSteps;
}

// ---- Consumer ----

bool getResultData(ssd* dest) {
  ghSemaphore_NumberUsedSlots.Wait();
  ssdMutex.Lock();
  if (storeClosed) {
    ssdMutex.Unlock();
    ghSemaphore_NumberUsedSlots.Post();  // passes the wake-up on
    return false;
  }
  bool taken = false;
  if (queuedSteps > 0) {
    if ((*pp_srdfArray_FirstQueueElement)->forTimeStep != kEmpty) {
      popSRDF(dest);
      taken = true;
    } else {
      // A slot emptied by a stop: the cell is dropped, not sent.
      pointNextUsedSRDFSlot();
      --queuedSteps;
    }
  }
  ssdMutex.Unlock();
  ghSemaphore_NumberFreeSlots.Post();
  return taken;
}

void popSRDF(ssd* dest) {
  copySSD(*dest, **pp_srdfArray_FirstQueueElement);
  pointNextUsedSRDFSlot();
  --queuedSteps;
}

// ---- Control side ----

ssd* getResultDataForTime(double stepSize, double time) {
  MutexLock hold(ssdMutex);
  if (!std::isfinite(time) || !std::isfinite(stepSize) || !(stepSize > 0.0)) return &notFound;
  const double newest = slotBefore(p_ssdArray_NextFreeSlot).forTimeStep;
  // The slack of the search holds at both ends: a time printed with fewer digits than it was
  // stored with (the zero step's 2.22045e-13) may lie just beyond the newest or oldest step.
  const double slack = kLookupSlack * stepSize;
  if (newest == kEmpty || time > newest + slack || time < oldestStoredTime() - slack)
    return &notFound;
  if (ringHoldsOneRun)
    if (ssd* slot = slotByArithmetic(stepSize, time)) return slot;
  ssd* slot = slotBySearch(stepSize, time);
  return slot != nullptr ? slot : &notFound;
}

void resetSRDFAfterChangetime() {
  MutexLock hold(ssdMutex);
  pp_srdfArray_FirstQueueElement = pp_srdfArray_NextFreeSlot = srdfArrayOfPointer;
  queuedSteps = 0;
  while (ghSemaphore_NumberUsedSlots.TryWait()) ghSemaphore_NumberFreeSlots.Post();
}

void resetSSDArrayWithNullSSD(long nStates, long nAlgebraic, long nParameters) {
  MutexLock hold(ssdMutex);
  ++generation;
  p_ssdArray_NextFreeSlot = ssdArray;
  simulationReset = true;
  // A change of time not yet reached belongs to the run that is reset: kept, it would drop the
  // steps of the new run until one happened to fall on the old time.
  simulationChangetime = false;
  ringHoldsOneRun = true;
  const simdatanumbers counts{nStates, nAlgebraic, nParameters};
  for (ssd& slot : ssdArray) allocateSSD(slot, counts);
}

void setSimulationTimeReversed(double time) { setSimulationTimeReversed(time, EPSILON); }

void setSimulationTimeReversed(double time, double tolerance) {
  MutexLock hold(ssdMutex);
  ++generation;
  VALID_TIME_AFTER_CHANGETIME = time;
  changetimeTolerance = tolerance;
  simulationChangetime = true;
}

bool compareDouble(double a, double b) { return compareDouble(a, b, EPSILON); }

bool compareDouble(double a, double b, double tolerance) {
  const double d = std::fabs(a - b);
  std::printf("fabs(a - b): %g\n", d);
  std::fflush(stdout);
  return d < tolerance;
}

bool waitUntilQueueTaken() {
  // The queue is empty once the producer holds every free-cell token.
  unsigned held = 0;
  bool open = true;
  while (open && held < kQueueCells) {
    ghSemaphore_NumberFreeSlots.Wait();
    ++held;
    MutexLock hold(ssdMutex);
    open = !storeClosed;
  }
  ghSemaphore_NumberFreeSlots.Post(held);
  return open;
}

void releaseResultStoreWaiters() {
  {
    MutexLock hold(ssdMutex);
    storeClosed = true;
  }
  // A post fails only when the count is at its maximum, and then nobody waits on it.
  ghSemaphore_NumberFreeSlots.Post();
  ghSemaphore_NumberUsedSlots.Post();
}

ssd* getResultDataFirstStart() { return p_simulationStartSSD; }

double getMinTime_inSSD() {
  MutexLock hold(ssdMutex);
  return p_ssdArray_NextFreeSlot->forTimeStep;
}

double getMaxTime_inSSD() {
  MutexLock hold(ssdMutex);
  return slotBefore(p_ssdArray_NextFreeSlot).forTimeStep;
}

void lockMutexSSD() { ssdMutex.Lock(); }
void releaseMutexSSD() { ssdMutex.Unlock(); }
simdatanumbers* getSimDataNumbers() { return p_simdatanumbers; }

simdatanumbers readSimDataNumbers() {
  MutexLock hold(*p_sdnMutex);
  return *p_simdatanumbers;
}

ssd* pointNextFreeSSDSlot() {
  return p_ssdArray_NextFreeSlot = advance(p_ssdArray_NextFreeSlot, ssdArray, p_ssdArray_LastSlot);
}

ssd** pointNextFreeSRDFSlot() {
  return pp_srdfArray_NextFreeSlot =
             advance(pp_srdfArray_NextFreeSlot, srdfArrayOfPointer, pp_srdfArray_LastSlot);
}

ssd** pointNextUsedSRDFSlot() {
  return pp_srdfArray_FirstQueueElement =
             advance(pp_srdfArray_FirstQueueElement, srdfArrayOfPointer, pp_srdfArray_LastSlot);
}

bool deInitializeSSD_AND_SRDF() {
  for (ssd& slot : ssdArray) slot = ssd{};
  return true;
}
