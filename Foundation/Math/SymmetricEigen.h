#pragma once
// Eigen decomposition of a symmetric 3x3 in double precision by cyclic Jacobi rotations. Pure
// function: any thread.

namespace morix
{
// a becomes diagonal (its eigenvalues on the diagonal), v the accumulated rotations (columns
// are the eigenvectors). Sweeps stop once the off-diagonal squares sum below 1e-30, at 32.
void SymmetricEigen3(double a[3][3], double v[3][3]);
} // namespace morix
