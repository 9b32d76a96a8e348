#include "SmallSolver.h"

#include <cmath>
#include <utility>

namespace vrk {

SmallMatrixRow SolverWorkMatrix[2] = {};
double SolverSolution[2] = {};

namespace {

constexpr int RowWidth = 3;
// The working matrix holds two rows, so two equations are the most a system can have.
constexpr int MaxSystemSize = 2;

bool IsSupportedSize(int n)
{
    return n >= 1 && n <= MaxSystemSize;
}

} // namespace

bool CopyMatrixBlock(int rowStart, int colStart, SmallMatrixRow *dst, int rowCount, int colCount,
                     const SmallMatrixRow *src)
{
    // A negative start would write in front of the row (or of the whole matrix).
    if (colStart < 0 || colStart + colCount > RowWidth)
        return false;
    for (int r = 0; r < rowCount; ++r) {
        for (int c = 0; c < colCount; ++c)
            dst[rowStart + r][colStart + c] = src[r][c];
    }
    return true;
}

bool SolveLinearSystem(int n, const SmallMatrixRow *augmented, double *x)
{
    if (!IsSupportedSize(n))
        return false;
    double det = 1.0;
    SmallMatrixRow *s = SolverWorkMatrix;
    CopyMatrixBlock(0, 0, s, n, n + 1, augmented);

    for (int i = 0; i < n - 1; ++i) {
        // Compared with whatever stands in the pivot position now, so equal magnitudes keep the
        // earlier row.
        for (int k = i + 1; k < n; ++k) {
            if (std::fabs(s[k][i]) > std::fabs(s[i][i])) {
                for (int j = i; j <= n; ++j)
                    std::swap(s[i][j], s[k][j]);
                det = -det;
            }
        }
        for (int k = i + 1; k < n; ++k) {
            if (std::fabs(s[i][i]) < SolverEpsilon)
                return false;
            const double f = s[k][i] / s[i][i];
            for (int j = i; j <= n; ++j)
                s[k][j] = s[k][j] - f * s[i][j];
        }
    }

    for (int i = 0; i < n; ++i)
        det = det * s[i][i];
    if (std::fabs(det) < SolverEpsilon)
        return false;

    // The last value keeps even a tiny magnitude; the others are flushed to zero below.
    x[n - 1] = s[n - 1][n] / s[n - 1][n - 1];
    for (int i = n - 2; i >= 0; --i) {
        double sum = 0.0;
        for (int j = n - 1; j >= i + 1; --j)
            sum = s[i][j] * x[j] + sum;
        if (std::fabs(s[i][i]) < SolverEpsilon)
            return false;
        x[i] = (s[i][n] - sum) / s[i][i];
        if (std::fabs(x[i]) < SolverEpsilon)
            x[i] = 0.0;
    }
    return true;
}

bool InvertMatrix(int n, const SmallMatrixRow *a, SmallMatrixRow *inverse)
{
    if (!IsSupportedSize(n))
        return false;
    SmallMatrixRow *s = SolverWorkMatrix;
    for (int i = 0; i < n; ++i) {
        CopyMatrixBlock(0, 0, s, n, n, a);
        for (int r = 0; r < n; ++r)
            s[r][n] = 0.0;
        s[i][n] = 1.0;
        // The exchanges depend on a alone, so a singular a fails at column 0 and the inverse is
        // never half written.
        if (!SolveLinearSystem(n, s, SolverSolution))
            return false;
        for (int r = 0; r < n; ++r)
            inverse[r][i] = SolverSolution[r];
    }
    return true;
}

bool MultiplyMatrixVector(int rows, int cols, const SmallMatrixRow *m, const double *v,
                          double *result)
{
    for (int i = 0; i < rows; ++i) {
        double sum = 0.0;
        for (int j = 0; j < cols; ++j)
            sum = m[i][j] * v[j] + sum;
        result[i] = sum;
    }
    return true;
}

} // namespace vrk
