// SUNDIALS IDA on a benchmark problem, set up like our driver: vector tolerances, maximum order
// 5, a dense or band direct solver, its own difference quotients or the problem's Jacobian;
// residual calls counted in the callback, those of its difference quotients included.
#include <ida/ida.h>
#include <nvector/nvector_serial.h>
#include <sunlinsol/sunlinsol_band.h>
#include <sunlinsol/sunlinsol_dense.h>
#include <sunmatrix/sunmatrix_band.h>
#include <sunmatrix/sunmatrix_dense.h>

#include <algorithm>
#include <memory>
#include <string>
#include <type_traits>

#include "integrators.h"
#include "ksv_failure.h"

namespace ksv::bench {
namespace {

// No limit of its own on the steps to the next output time, as our driver is continued.
constexpr long kMaxStepsPerOutput = 100000000;

// Deleter for unique_ptr that hands the raw pointer to the function given as template argument, so
// each SUNDIALS object is released by its own free routine when its owner leaves scope, also when
// a later call throws.
template <auto Free>
struct Release {
  template <class P>
  void operator()(P* p) const {
    Free(p);
  }
};
// SUNContext_Free and IDAFree take the address of the handle, so these wrappers adapt them to the
// one-pointer call that Release makes.
void free_context(SUNContext context) { SUNContext_Free(&context); }
void free_memory(void* memory) { IDAFree(&memory); }
using Context = std::unique_ptr<std::remove_pointer_t<SUNContext>, Release<free_context>>;
using Vector = std::unique_ptr<std::remove_pointer_t<N_Vector>, Release<N_VDestroy>>;
using Matrix = std::unique_ptr<std::remove_pointer_t<SUNMatrix>, Release<SUNMatDestroy>>;
using Solver = std::unique_ptr<std::remove_pointer_t<SUNLinearSolver>, Release<SUNLinSolFree>>;
using Memory = std::unique_ptr<void, Release<free_memory>>;

// Handed to IDA as user data: the callbacks reach the problem through it, and every residual call
// is counted here, those of IDA's own difference quotients included.
struct UserData {
  const Problem* problem;
  long long residuals;
};

// SUNDIALS calls report failure with a negative flag; zero and positive flags pass, a negative one
// becomes a Failure naming the call.
void check(int flag, const char* call) {
  if (flag < 0)
    throw Failure(1, Stream::err,
                  std::string(call) + " failed with flag " + std::to_string(flag) + "\n");
}

// Constructors report failure with a null handle; the handle is returned unchanged so it can go
// straight into its owner.
template <class P>
P created(P handle, const char* call) {
  if (!handle) throw Failure(1, Stream::err, std::string(call) + " failed\n");
  return handle;
}

int residual(sunrealtype t, N_Vector y, N_Vector yp, N_Vector r, void* data) {
  auto* user = static_cast<UserData*>(data);
  ++user->residuals;
  user->problem->residual(t, N_VGetArrayPointer(y), N_VGetArrayPointer(yp), N_VGetArrayPointer(r));
  return 0;
}

// Wraps IDA's matrix in a MatrixView so the problem fills dense and band storage alike; for a band
// matrix the stored upper bandwidth, which leaves room for fill-in, is the row of the main
// diagonal.
int jacobian(sunrealtype t, sunrealtype cj, N_Vector y, N_Vector yp, N_Vector, SUNMatrix pd,
             void* data, N_Vector, N_Vector, N_Vector) {
  const MatrixView view =
      SUNMatGetID(pd) == SUNMATRIX_BAND
          ? MatrixView{SUNBandMatrix_Data(pd), SUNBandMatrix_LDim(pd),
                       SUNBandMatrix_StoredUpperBandwidth(pd)}
          : MatrixView{SUNDenseMatrix_Data(pd), SUNDenseMatrix_Rows(pd), MatrixView::kDense};
  static_cast<UserData*>(data)->problem->jacobian(t, N_VGetArrayPointer(y), N_VGetArrayPointer(yp),
                                                  cj, view);
  return 0;
}

// A new serial vector of the same length holding a copy of the values.
Vector vector_of(const std::vector<double>& values, SUNContext context) {
  Vector v(
      created(N_VNew_Serial(static_cast<sunindextype>(values.size()), context), "N_VNew_Serial"));
  std::copy(values.begin(), values.end(), N_VGetArrayPointer(v.get()));
  return v;
}

}  // namespace

// Owners are declared in dependency order, context first and IDA memory last, so they are
// destroyed in reverse: the memory goes before the solver, matrix and vectors it uses, and the
// context goes last.
Outcome solve_ida(const Problem& problem, const Tolerances& tolerances, JacobianKind kind) {
  SUNContext raw_context = nullptr;
  check(SUNContext_Create(nullptr, &raw_context), "SUNContext_Create");
  Context context(raw_context);

  std::vector<double> y0, yp0;
  problem.start(y0, yp0);
  Vector y = vector_of(y0, raw_context), yp = vector_of(yp0, raw_context),
         atol = vector_of(tolerances.atol, raw_context);
  const sunindextype n = problem.size();
  const std::optional<int> band = problem.bandwidth();
  Matrix matrix(created(
      band ? SUNBandMatrix(n, *band, *band, raw_context) : SUNDenseMatrix(n, n, raw_context),
      "matrix creation"));
  Solver solver(created(band ? SUNLinSol_Band(y.get(), matrix.get(), raw_context)
                             : SUNLinSol_Dense(y.get(), matrix.get(), raw_context),
                        "linear solver creation"));

  // Must outlive every IDASolve call, since IDA keeps only its address.
  UserData user{&problem, 0};
  Memory memory(created(IDACreate(raw_context), "IDACreate"));
  void* ida = memory.get();
  check(IDAInit(ida, residual, 0.0, y.get(), yp.get()), "IDAInit");
  check(IDASVtolerances(ida, tolerances.rtol, atol.get()), "IDASVtolerances");
  check(IDASetUserData(ida, &user), "IDASetUserData");
  // Our driver is continued after each 500-step return, so IDA's limit is set high enough that it
  // never stops on its own.
  check(IDASetMaxNumSteps(ida, kMaxStepsPerOutput), "IDASetMaxNumSteps");
  check(IDASetLinearSolver(ida, solver.get(), matrix.get()), "IDASetLinearSolver");
  // Without a Jacobian function IDA forms difference quotients, whose residual calls the counter
  // also sees.
  if (kind == JacobianKind::analytic) check(IDASetJacFn(ida, jacobian), "IDASetJacFn");

  Outcome outcome;
  // IDASolve writes each solution into y, whose data pointer stays the same, so the pointer is
  // taken once and copied after each output time.
  const double* values = N_VGetArrayPointer(y.get());
  for (double tout : problem.output_times()) {
    sunrealtype t = 0.0;
    check(IDASolve(ida, tout, &t, y.get(), yp.get(), IDA_NORMAL), "IDASolve");
    outcome.outputs.emplace_back(values, values + n);
  }
  long steps = 0, jacobians = 0;
  check(IDAGetNumSteps(ida, &steps), "IDAGetNumSteps");
  check(IDAGetNumJacEvals(ida, &jacobians), "IDAGetNumJacEvals");
  // Steps and Jacobians come from IDA's counters, residuals from the callback, matching what the
  // DASSL driver reports.
  outcome.counts = {steps, user.residuals, jacobians};
  return outcome;
}

}  // namespace ksv::bench
