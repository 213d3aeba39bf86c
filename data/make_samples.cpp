// Writes the bundled sample surfaces: morvane-make-samples [FOLDER] (default: the current folder).
//   surf40.dat        40 x 40: two hills and a winding valley between them
//   ridge24x60.dat    24 rows x 60 columns: a long ridge with a saddle, not square
//   basin32.dat       32 x 32: a basin below zero inside a rim above it (negative heights)
// Heights are written with three decimals, so the files are the same on every machine.
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>

namespace {

struct Sample {
    const char* name;
    double light[3];
    int rows;
    int cols;
    std::function<double(double, double)> height;  // of the row and column index
};

double bump(double i, double j, double ci, double cj, double radius) {
    const double di = (i - ci) / radius;
    const double dj = (j - cj) / radius;
    return std::exp(-(di * di + dj * dj));
}

bool write(const std::string& folder, const Sample& sample) {
    const std::string path = folder + "/" + sample.name;
    std::FILE* file = std::fopen(path.c_str(), "w");
    if (file == nullptr) {
        std::perror(path.c_str());
        return false;
    }
    std::fprintf(file, "%g %g %g\n%d %d\n", sample.light[0], sample.light[1], sample.light[2], sample.rows,
                 sample.cols);
    for (int i = 0; i < sample.rows; ++i) {
        for (int j = 0; j < sample.cols; ++j) {
            std::fprintf(file, j == 0 ? "%.3f" : " %.3f", sample.height(i, j));
        }
        std::fputc('\n', file);
    }
    const bool ok = std::ferror(file) == 0;
    return std::fclose(file) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string folder = argc > 1 ? argv[1] : ".";
    const Sample samples[] = {
        {"surf40.dat",
         {-0.8, 1.0, 0.5},
         40,
         40,
         [](double i, double j) {
             const double valley = 24 + 5 * std::sin(i / 6.0);
             return -6 + 30 * bump(i, j, 11, 10, 8) + 22 * bump(i, j, 29, 12, 7) +
                    14 * bump(i, j, 22, 35, 7) - 8 * std::exp(-std::pow((j - valley) / 3.5, 2)) +
                    1.5 * std::sin(i / 3.0) * std::cos(j / 4.0);
         }},
        {"ridge24x60.dat",
         {-0.3, 1.0, 0.5},
         24,
         60,
         [](double i, double j) {
             const double ridge = std::exp(-std::pow((i - 12) / 5.0, 2));
             return 5 + 25 * ridge * (1 - 0.6 * bump(0, j, 0, 30, 8)) + 2 * std::cos(j / 5.0);
         }},
        {"basin32.dat",
         {0.2, 1.0, -0.4},
         32,
         32,
         [](double i, double j) {
             const double r = std::sqrt((i - 15.5) * (i - 15.5) + (j - 15.5) * (j - 15.5));
             return 8 * (1 - std::exp(-(r / 7) * (r / 7))) - 4 + 0.5 * std::sin(i / 2.5);
         }},
    };
    for (const Sample& sample : samples) {
        if (!write(folder, sample)) {
            return 1;
        }
    }
    return 0;
}
