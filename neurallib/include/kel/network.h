// The back-propagation network: a fully connected multilayer perceptron without bias
// weights, trained sample by sample from a sample table, stored as a W weight file, and
// used to classify sample tables, single vectors and (in classifylib) images.
//
// W file (text, numbers in the C locale):
//   "%3u\n"                     layer count L
//   "%3d " per layer, "\n\n"    nodes per layer: inputs, hidden layers, outputs
//   "%7.3lf %7.3lf %7.3lf\n\n"  Inclinacion, Desplazamiento, VelConvergencia
//   for each layer i = 1..L-1, for each node j of layer i: "%7.3lf " per node k of layer
//   i-1, then "\n"; one more "\n" after each layer.
// The reader takes any white space between the numbers in the same order.
//
// ".fuz" file of a training run (beside the W file, same name with ".fuz"): per sample
// "%5u " (its number from 1), "%7.3lf " per output, " %3d \n" (the predicted class).
#pragma once

#include <stdint.h>

#include "kel/progress.h"

#ifdef __cplusplus
extern "C" {
#endif

// A network with its training state. The arrays belong to the record, except Net and Act
// of a record loaded from a W file, which the caller provides (L x MaxNodos doubles each).
typedef struct BakRecord {
  uint32_t NumCapas;       // layers L, input and output included
  uint32_t NumMuestras;    // training samples
  int32_t MaxNodos;        // largest layer: the stride of the per-layer arrays
  double* Entradas;        // NumMuestras x Nodos[0] training inputs, each value / 255
  uint32_t* Nodos;         // L layer sizes
  double* Salidas;         // NumMuestras x Nodos[L-1]: the outputs last computed per sample
  double Desplazamiento;   // offset of the activation
  double Inclinacion;      // divisor of the activation
  double VelConvergencia;  // learning rate
  double* Net;             // L x MaxNodos weighted input sums
  double* Act;             // L x MaxNodos activations (layer 0: the inputs)
  double* Pesos;           // (L-1) x MaxNodos^2: k + j*MaxNodos + MaxNodos^2*(i-1)
  double* Delta;           // L x MaxNodos error terms
  int32_t* Clase;          // NumMuestras classes, from 1
  uint32_t* Prediccion;    // NumMuestras indices (from 0) of the largest output
  double* Objetivo;        // Nodos[L-1] targets of the current sample
  double* ErrorSalida;     // Nodos[L-1] target minus output of the current sample
  double ErrorLimite;      // training stops once Maxerr is not above it
  double ErrMaxMuestra;    // largest |error| of the last sample
  double Maxerr;           // largest |error| of the iteration
  double Sumerr;           // sum of |error| over the iteration
  double MaxSalida;        // largest output of the last sample
  double Sumecm;           // sum of squared errors over the iteration
  double Aciertos;         // percentage of samples predicted right in the iteration
  uint32_t Muestra;        // sample being processed
  int32_t Iteracion;       // after training: iterations run + 1
  int32_t MuestraMaxErr;   // sample of the last new ErrMaxMuestra
  uint32_t SalidaMaxErr;   // its output
  int32_t Progreso;        // last percentage sent
  KelWnd HWndProg;         // receiver of the progress messages (set by the caller)
} BakRecord;

// A network for the sample table at smppath with NumOcultas (0..3) hidden layers of the
// given sizes; initial weights from the generator described in DEVELOPING.md. Null when
// the table cannot be read, has no samples, no values or no classes, a layer would fall
// outside 1..255 nodes, or memory is short.
BakRecord* SetMemTrainBak(int NumOcultas, const int* Ocultas, double Inclinacion,
                          double Desplazamiento, double VelConvergencia, double ErrorLimite,
                          const char* smppath);

// Trains at most MaxIter iterations and writes the W file and its ".fuz" file (both put
// in place together). 0; 68 (MaxIter above 32767 or below 0, Inclinacion <= 0), 15 (wpath
// not ending in ".w" or a ".fuz" name the file-name rule refuses), 16, 70, 66 (stopped).
// The record stays the caller's.
int TrainBak(BakRecord* bak, const char* wpath, int MaxIter);

// Loads a W file: NumCapas, Nodos, MaxNodos, the three parameters and Pesos. Null unless
// it holds 2..5 layers of 1..255 nodes and every weight, all finite.
BakRecord* SetMemWBak(const char* wpath);

// Classifies the sample table smpin into smpout (same rows, the network's class) and the
// ".fuz" file of smpout's band-file prefix (the outputs). 0; 54 (W file), 68, 15, 16, 52,
// 65 (the table's value count is not the input layer), 25 (an output is the input), 70.
int ClasBakFile(const char* wpath, const char* smpin, const char* smpout);

// Classifies one vector (already scaled as the network expects). Clase: the first output
// holding the largest value m (from 1), or 0 when m < MinSalida or m minus the second
// largest output is below MinDiferencia. 0; 65 when n is not the input layer; 68 when
// Inclinacion <= 0.
int ClasBakVec(BakRecord* bak, const double* values, int n, unsigned char* Clase,
               double MinSalida, double MinDiferencia);

// The activation 1 / (1 + exp(-(x + Desplazamiento) / Inclinacion)).
double sig(double x, const BakRecord* bak);

// Releases the record and the arrays it owns; 0 (a null record too).
int FreeMemBak(BakRecord* bak);

#ifdef __cplusplus
}

#include <span>
#include <string>

namespace kel {

// The text of a W file for the network of `bak`.
std::string WeightFileText(const BakRecord& bak);
// Parses a W file's text into a new record (null when refused, as SetMemWBak).
BakRecord* ParseWeightFile(std::string_view text);
// Forward pass of `inputs` through the network, into bak.Net and bak.Act (both present).
void ForwardPass(BakRecord& bak, const double* inputs);

}  // namespace kel
#endif
