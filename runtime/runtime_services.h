/* Runtime services that generated model code calls besides the data record: each service
 * has its own header, gathered here so that a model file needs only simulation_runtime.h. */
#ifndef RUNTIME_SERVICES_H
#define RUNTIME_SERVICES_H

#if __has_include("memory_pool.h")
#include "memory_pool.h"
#endif
#if __has_include("simulation_events.h")
#include "simulation_events.h"
#endif
#if __has_include("simulation_varinfo.h")
#include "simulation_varinfo.h"
#endif
#if __has_include("simulation_delay.h")
#include "simulation_delay.h"
#endif

#endif
