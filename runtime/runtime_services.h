/* Runtime services that generated model code calls besides the data record: each service
 * has its own header, gathered here so that a model file needs only simulation_runtime.h. */
#ifndef RUNTIME_SERVICES_H
#define RUNTIME_SERVICES_H

#include "memory_pool.h"
#include "simulation_events.h"
#include "simulation_varinfo.h"
#include "simulation_delay.h"

#endif
