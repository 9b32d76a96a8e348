#pragma once

namespace vrk {

/// One row of a SmallMatrix: exactly three doubles. A SmallMatrix is a run of such rows, passed
/// as the address of its first row, so element [i][j] sits at position 3*i + j. A routine that
/// handles an r x c matrix uses the first r rows and the first c values of each row.
using SmallMatrixRow = double[3];

/// Values whose magnitude is below this count as zero (pivots, the determinant, solution values).
inline constexpr double SolverEpsilon = 1e-35;

/// Working storage of the solver, shared by every call (the routines are not reentrant):
/// SolveLinearSystem eliminates in SolverWorkMatrix, InvertMatrix builds each augmented system in
/// it and has each column solved into SolverSolution.
extern SmallMatrixRow SolverWorkMatrix[2];
extern double SolverSolution[2];

/// CopyMatrixBlock: dst[rowStart + r][colStart + c] = src[r][c] for the top-left
/// rowCount x colCount block of src. False, copying nothing, when the block would not fit the
/// three values of a row. Rows are the caller's concern.
bool CopyMatrixBlock(int rowStart, int colStart, SmallMatrixRow *dst, int rowCount, int colCount,
                     const SmallMatrixRow *src);

/// SolveLinearSystem: Gaussian elimination with row exchanges on n rows of n + 1 columns
/// (coefficients, then the right-hand side). True and the solution in x; false when the system
/// counts as singular or n is not 1 or 2. The input is left unchanged unless it is
/// SolverWorkMatrix itself.
bool SolveLinearSystem(int n, const SmallMatrixRow *augmented, double *x);

/// InvertMatrix: the inverse of the n x n matrix a, solved column by column. False when a counts
/// as singular (inverse untouched) or n is not 1 or 2.
bool InvertMatrix(int n, const SmallMatrixRow *a, SmallMatrixRow *inverse);

/// MultiplyMatrixVector: result = m * v for a rows x cols matrix m. Always true.
bool MultiplyMatrixVector(int rows, int cols, const SmallMatrixRow *m, const double *v,
                          double *result);

} // namespace vrk
